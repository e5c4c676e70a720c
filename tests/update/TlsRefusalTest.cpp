// HTTPS with a certificate nobody vouches for: the downloader refuses it and writes nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "platform/Downloader.h"

namespace varnel {
namespace {

// A self-signed certificate for 127.0.0.1, made on the spot.
struct SelfSigned {
  // A P-256 key and an empty certificate, each freed by its unique_ptr even when an ASSERT returns
  // early.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), &EVP_PKEY_free};
  std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), &X509_free};
  SelfSigned() {
    // Version value 2 is X.509 v3, because the field counts from zero. Validity runs one hour
    // either side of now, so the only cause for refusal is the unknown issuer.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the subject itself and the certificate is signed with its own key, which makes
    // it self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509_sign(cert.get(), key.get(), EVP_sha256());
  }
};

TEST(TlsRefusal, ACertificateNobodyVouchesForIsRefused) {
  SelfSigned self;
  ASSERT_TRUE(self.key && self.cert);
  // The server context presents the self-signed certificate and its key to every connection.
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_server_method()),
                                                        &SSL_CTX_free);
  ASSERT_TRUE(SSL_CTX_use_certificate(ctx.get(), self.cert.get()) == 1 &&
              SSL_CTX_use_PrivateKey(ctx.get(), self.key.get()) == 1);

  // The address is zeroed, so the port is 0 and the kernel picks a free loopback port; getsockname
  // reads it back for the URL.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  // One handshake; the client walks away from it.
  std::thread server([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    SSL* ssl = SSL_new(ctx.get());
    SSL_set_fd(ssl, fd);
    // The client is expected to abort the handshake, so the answer is written only if the
    // handshake unexpectedly succeeds.
    if (SSL_accept(ssl) == 1) {
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
      SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
    }
    SSL_free(ssl);
    ::close(fd);
  });

  // Keeps any proxy from the environment out of the connection to 127.0.0.1.
  test::ScopedEnv noProxy("no_proxy", "127.0.0.1");
  test::TempDir dir;
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.exe";
  DownloadOptions options;
  // The stall timeout bounds the test if the handshake never finishes.
  options.stallTimeoutS = 5;
  const DownloadResult r = CurlDownloader(options).Download(dir.path() / "x.exe", url, {}, nullptr);
  // The thread is joined before the listener closes, so accept is never left on a closed
  // descriptor.
  server.join();
  ::close(listener);
  EXPECT_EQ(r.code, 60) << r.message;  // the peer's certificate could not be verified
  // A refused transfer leaves no file, not even a partial one.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace varnel
