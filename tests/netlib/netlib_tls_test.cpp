// Certificate validation: a TLS server on 127.0.0.1 whose self-signed certificate no one trusts.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "tests/netlib/netlib_test_support.h"

namespace netlib_test {
namespace {

struct SelfSignedCertificate {
  explicit SelfSignedCertificate(const std::string& host) {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that can carry the
    // extension added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    std::string alt = "DNS:" + host;
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alt.c_str());
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores its own copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSignedCertificate() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

TEST(NetlibTls, UntrustedCertificateIsRefused) {
  SelfSignedCertificate certificate("netlib-tls.test");
  httplib::SSLServer server(certificate.cert, certificate.key);
  ASSERT_TRUE(server.is_valid());
  server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  ASSERT_TRUE(netlib_startup());
  {
    RecordedHttp request("https://netlib-tls.test:" + std::to_string(port) + "/hello");
    netlib_set_http_request_connect_ip(request.handle, "127.0.0.1");
    ASSERT_TRUE(request.PerformAndWait());
    EXPECT_EQ(request.recorder.result(), NETLIB_ERROR);
    EXPECT_NE(std::string(netlib_get_http_request_error_message(request.handle)).find("certificate"),
              std::string::npos);
    // The handler would answer "secret"; an empty body shows that nothing of the response reached
    // the caller.
    EXPECT_EQ(request.recorder.Body(), "");
  }
  netlib_shutdown();
  netlib_handle_response();
  server.stop();
  thread.join();
}

}  // namespace
}  // namespace netlib_test
