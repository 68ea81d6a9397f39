// An HTTP server on the loopback interface, for time-stamp authorities and OCSP responders.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/attributes.h"

namespace tolven::test {

class HttpServer {
 public:
  // From a request's body to the reply's, on the server's thread. Nothing keeps the client waiting
  // until it gives up.
  using Handler = std::function<std::optional<sim::Bytes>(const sim::Bytes& body)>;

  struct Request {
    std::string head;
    sim::Bytes body;
  };

  // Also exempts the loopback address from any proxy of the environment.
  explicit HttpServer(Handler handler = nullptr);
  ~HttpServer();

  std::string Url(std::string_view scheme = "http") const;
  void Answer(Handler handler, int status = 200);
  // The requests since the last call.
  std::vector<Request> TakeRequests();

 private:
  void Serve(int connection);

  int socket_;
  std::string address_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  Handler handler_;
  int status_ = 200;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace tolven::test
