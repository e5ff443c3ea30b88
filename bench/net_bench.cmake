if(TARGET vorlan_netlib AND TARGET PkgConfig::VORLAN_CPPHTTPLIB)
  vorlan_bench(net_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp
    DEPS vorlan_host_net PkgConfig::VORLAN_CPPHTTPLIB CURL::libcurl)
endif()
