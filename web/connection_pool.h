// The connections the requests of one run keep open between them. Requests
// given the same pool may send their next request over a connection an
// earlier one left open, and resume its TLS session, instead of opening a
// new one; what goes over the wire per request stays the same. The header
// knows nothing of the network library: each platform keeps its own state
// behind ConnectionPoolState.
#pragma once

#include <memory>

namespace tieba {

// Defined by the platform layer of HttpRequest.
struct ConnectionPoolState;

// Owns the kept connections of one run; they are closed when it goes. Use it
// from one thread at a time. Move-only.
// ConnectionPool pool; HttpRequest(url, {.connections = &pool});
class ConnectionPool {
 public:
  // An empty pool. Should the platform refuse one, requests given it open a
  // new connection each, as with no pool.
  ConnectionPool();
  ConnectionPool(ConnectionPool&& other) noexcept;
  ConnectionPool& operator=(ConnectionPool&& other) noexcept;
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ~ConnectionPool();

  // The platform's state; nullptr when the platform refused one.
  ConnectionPoolState* State() const { return state_.get(); }

 private:
  struct Deleter {
    void operator()(ConnectionPoolState* state) const noexcept;
  };
  std::unique_ptr<ConnectionPoolState, Deleter> state_;
};

}  // namespace tieba
