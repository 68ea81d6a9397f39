#include "support/http_server.h"

#include <openssl/bio.h>

#include <csignal>
#include <utility>

#include "support/environment.h"
#include "support/openssl_objects.h"

// OpenSSL's sockets are the same on every system.
namespace tolven::test {
namespace {

constexpr char kLoopback[] = "127.0.0.1";
constexpr int kAnyFamily = 0;  // AF_UNSPEC
constexpr int kStream = 1;     // SOCK_STREAM

int Listen() {
  BIO_ADDRINFO* found = nullptr;
  Must(BIO_sock_init() == 1 &&
       BIO_lookup(kLoopback, "0", BIO_LOOKUP_SERVER, kAnyFamily, kStream, &found) == 1);
  const auto place = Own(found, BIO_ADDRINFO_free);
  const int socket = BIO_socket(BIO_ADDRINFO_family(found), BIO_ADDRINFO_socktype(found),
                                BIO_ADDRINFO_protocol(found), 0);
  Must(BIO_listen(socket, BIO_ADDRINFO_address(found), 0) == 1);
  return socket;
}

std::string AddressOf(int socket) {
  const auto address = Own(BIO_ADDR_new(), BIO_ADDR_free);
  BIO_sock_info_u info = {address.get()};
  Must(BIO_sock_info(socket, BIO_SOCK_INFO_ADDRESS, &info) == 1);
  char* port = BIO_ADDR_service_string(address.get(), /*numeric=*/1);
  const std::string text = kLoopback + std::string(":") + port;
  OPENSSL_free(port);
  return text;
}

std::optional<HttpServer::Request> ReadRequest(BIO* client) {
  HttpServer::Request request;
  for (char letter; !request.head.ends_with("\r\n\r\n"); request.head += letter) {
    if (BIO_read(client, &letter, 1) != 1) return std::nullopt;
  }
  constexpr std::string_view kLength = "Content-Length:";
  const size_t place = request.head.find(kLength);
  if (place == std::string::npos) return request;
  request.body.resize(std::stoul(request.head.substr(place + kLength.size())));
  for (uint8_t& byte : request.body) {
    if (BIO_read(client, &byte, 1) != 1) return std::nullopt;
  }
  return request;
}

void Send(BIO* client, std::span<const uint8_t> bytes) {
  size_t sent = 0;
  while (!bytes.empty() && BIO_write_ex(client, bytes.data(), bytes.size(), &sent) == 1) {
    bytes = bytes.subspan(sent);
  }
}

}  // namespace

HttpServer::HttpServer(Handler handler)
    : socket_(Listen()), address_(AddressOf(socket_)), handler_(std::move(handler)) {
  SetEnvironment("no_proxy", kLoopback);
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a client may hang up in the middle of a reply
#endif
  thread_ = std::thread([this] {
    while (!stop_) Serve(BIO_accept_ex(socket_, nullptr, 0));
  });
}

HttpServer::~HttpServer() {
  stop_ = true;
  BIO* wakeUp = BIO_new_connect(address_.c_str());
  BIO_do_connect(wakeUp);
  BIO_free(wakeUp);
  thread_.join();
  BIO_closesocket(socket_);
}

std::string HttpServer::Url(std::string_view scheme) const {
  return std::string(scheme) + "://" + address_ + "/service";
}

void HttpServer::Answer(Handler handler, int status) {
  const std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  status_ = status;
}

std::vector<HttpServer::Request> HttpServer::TakeRequests() {
  const std::lock_guard lock(mutex_);
  return std::exchange(requests_, {});
}

void HttpServer::Serve(int connection) {
  const auto client = Own(BIO_new_socket(connection, BIO_CLOSE), BIO_free_all);
  const std::optional<Request> request = ReadRequest(client.get());
  if (!request) return;

  std::unique_lock lock(mutex_);
  requests_.push_back(*request);
  const std::optional<sim::Bytes> body = handler_ ? handler_(request->body) : std::nullopt;
  const std::string statusLine = "HTTP/1.0 " + std::to_string(status_) + " Done\r\n";
  lock.unlock();

  if (!body) {
    ReadRequest(client.get());  // ends when the client hangs up
    return;
  }
  Send(client.get(), sim::Text(statusLine + "\r\n"));
  Send(client.get(), *body);
}

}  // namespace tolven::test
