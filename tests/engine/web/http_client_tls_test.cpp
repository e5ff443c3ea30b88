// Certificate validation of the HTTP client against a TLS server the test starts on 127.0.0.1:
// an untrusted certificate fails, a trusted one passes, a trusted one for another host fails.
#include <httplib.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "engine/web/http_client.h"
#include "fixtures/engine_fixture.h"

namespace engine::web {
namespace {

// Makes a P-256 key and a certificate for one host name that is signed with that same key. It owns
// both and frees them at the end, so it has to be constructed before the server that uses it.
struct SelfSigned {
  explicit SelfSigned(const std::string& host) {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions
    // such as the alternative name below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    // Valid from the current moment for 3600 seconds, so the files are of no use beyond a test
    // run.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
    // Issuer and subject are equal, which makes the certificate its own authority: giving its PEM
    // as the CA file is enough to trust it.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    const std::string alt = "DNS:" + host;
    // The host name is placed in the subject alternative name, where clients look for it when they
    // match a certificate to a host.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, alt.c_str());
    X509_add_ext(cert, extension, -1);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
    // Signing comes last because the signature covers the fields set above.
    X509_sign(cert, key, EVP_sha256());
  }
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  // Writes the certificate without the private key, which is what a client needs in a CA file.
  void WritePem(const std::filesystem::path& path) const {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

class TlsServer {
 public:
  explicit TlsServer(const SelfSigned& certificate) : server_(certificate.cert, certificate.key) {
    server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    // Binding takes place here and not on the thread, so port() is valid as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TlsServer() {
    // listen_after_bind blocks the thread until stop is called, so joining first would wait
    // forever.
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// An empty caFile leaves the client with its default trust, under which a self-signed certificate
// must fail.
HttpResponse Fetch(HttpClient& client, const std::string& url, const std::string& caFile = {}) {
  HttpRequest request;
  request.url = url;
  request.caFile = caFile;
  request.connectTimeoutMs = 5000;
  request.timeoutMs = 10000;
  std::optional<HttpResponse> result;
  client.Send(request, [&](HttpResponse& r) { result = r; });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!result && std::chrono::steady_clock::now() < limit) {
    MainThreadQueue::Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result.value_or(HttpResponse{});
}

TEST(HttpClientTls, CertificatesAreValidated) {
  vorlan::testing::TempDir dir;
  SelfSigned localhost("localhost");
  SelfSigned other("other.test");
  localhost.WritePem(dir.path() / "localhost.pem");
  other.WritePem(dir.path() / "other.pem");
  TlsServer server(localhost);
  TlsServer wrongName(other);
  HttpClient client;
  const std::string url = "https://localhost:" + std::to_string(server.port()) + "/hello";

  HttpResponse untrusted = Fetch(client, url);
  EXPECT_FALSE(untrusted.completed);
  EXPECT_EQ(untrusted.body, "");
  // Looking for this word ties the failure to validation, as a refused connection or a timeout
  // would also leave completed false.
  EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

  HttpResponse trusted = Fetch(client, url, (dir.path() / "localhost.pem").string());
  EXPECT_TRUE(trusted.succeeded()) << trusted.error;
  EXPECT_EQ(trusted.body, "secret");

  // Here the certificate is trusted through its own PEM, so what remains wrong is the name: it is
  // issued for other.test and reached as localhost.
  HttpResponse mismatch =
      Fetch(client, "https://localhost:" + std::to_string(wrongName.port()) + "/hello", (dir.path() / "other.pem").string());
  EXPECT_FALSE(mismatch.completed);
  EXPECT_EQ(mismatch.body, "");
}

}  // namespace
}  // namespace engine::web
