# Debian packages the project builds against (installed by scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(TBB REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Freetype REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)

# Header-only libraries.
add_library(vorlan_rapidjson INTERFACE)
target_compile_definitions(vorlan_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)
# Debian's cpp-httplib keeps its code in libcpp-httplib.so: link it through pkg-config.
pkg_check_modules(VORLAN_CPPHTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(vorlan_httplib INTERFACE)
target_link_libraries(vorlan_httplib INTERFACE PkgConfig::VORLAN_CPPHTTPLIB OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
  Threads::Threads)
add_library(vorlan_glm INTERFACE)
add_library(vorlan_stb INTERFACE)
target_include_directories(vorlan_stb INTERFACE /usr/include/stb)
add_library(vorlan_cli11 INTERFACE)
# The UI font measured by engine::Text (fonts-dejavu-core).
set(VORLAN_UI_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "Font file of UI text metrics")
# The text engine: FreeType, HarfBuzz and ICU's common library.
pkg_check_modules(VORLAN_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(VORLAN_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(VORLAN_ICU REQUIRED IMPORTED_TARGET icu-uc)
