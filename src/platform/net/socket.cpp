// TCP on POSIX: non-blocking descriptors waited on with poll, so that every
// wait can have a time-out and be stopped between slices of 100 ms.
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr int kSliceMs = 100;
constexpr size_t kReadChunk = 64 * 1024;

// Atomic so that another thread may ask whether the port is open.
std::atomic<int> g_listenFd{-1};

using Clock = std::chrono::steady_clock;

// Milliseconds left of a wait that began at `start`; kNoLimit stays so.
uint32_t Remaining(Clock::time_point start, uint32_t timeoutMs) {
  if (timeoutMs == Socket::kNoLimit) return timeoutMs;
  // Callers keep one start time for a whole operation, so repeated waits share the time-out
  // instead of each beginning it anew. Time overspent counts as 0 left, not as a wrapped unsigned
  // number.
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return spent >= timeoutMs ? 0u : timeoutMs - static_cast<uint32_t>(spent);
}

void SetNoDelay(int fd) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A listening descriptor on the address: the socket's own (with IPv4 taken
// too by an IPv6 socket where the system allows it), -1 when it cannot be had.
int ListenOn(const sockaddr* address, socklen_t length) {
  int on = 1;
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (address->sa_family == AF_INET6) {
    int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  // The caller owns the descriptor returned here; on failure it is closed below, so nothing is
  // left open.
  if (::bind(fd, address, length) == 0 && ::listen(fd, 1) == 0) return fd;
  ::close(fd);
  return -1;
}

// A listening descriptor on the loopback address, so that only programs of
// this machine can connect, unless TERRAX_SOCKET_BIND names another address
// or host to listen on ("0.0.0.0" or "::" for every address).
int OpenListener(int port) {
  const char* bind = std::getenv("TERRAX_SOCKET_BIND");
  // A variable that is set but empty counts as not set and keeps the loopback address.
  if (!bind || !*bind) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return ListenOn(reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(bind, service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // A name may resolve to several addresses; the first one that can be bound and listened on is
  // kept and the rest are not tried.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ListenOn(a->ai_addr, a->ai_addrlen);
  ::freeaddrinfo(found);
  return fd;
}
}  // namespace

Socket::Socket(int) {}

Socket::~Socket() { Close(); }

// Waits in slices and asks the stop check before each: a limit of 250 ms gives polls of about 100,
// 100 and 50 ms. A time-out of 0 ends without polling. kReady also covers an error or hang-up on
// the descriptor, so callers repeat their system call, or read SO_ERROR, to learn what happened.
Socket::Wait Socket::WaitFor(int fd, short events, uint32_t timeoutMs) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (stop_ && stop_()) {
      interrupted_ = true;
      return Wait::kStopped;
    }
    const uint32_t left = Remaining(start, timeoutMs);
    if (left == 0) return Wait::kTimedOut;
    pollfd p{fd, events, 0};
    const int slice = left < static_cast<uint32_t>(kSliceMs) ? static_cast<int>(left) : kSliceMs;
    // Without a stop check and without a limit there is nothing to wake up for, so poll may sleep
    // until the descriptor changes.
    const int n = ::poll(&p, 1, stop_ || timeoutMs != kNoLimit ? slice : -1);
    if (n > 0) return Wait::kReady;
    // A signal only cuts the slice short; the loop then works out the time left again.
    if (n < 0 && errno != EINTR) return Wait::kFailed;
  }
}

bool Socket::ConnectTo(const void* address, unsigned length, int family, uint32_t timeoutMs) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, static_cast<const sockaddr*>(address), length) != 0) {
    // A non-blocking connect normally reports EINPROGRESS and goes on in the background; the
    // descriptor turns writable when the attempt has ended.
    if (errno != EINPROGRESS || WaitFor(fd, POLLOUT, timeoutMs) != Wait::kReady) {
      ::close(fd);
      return false;
    }
    // Writable means finished, not connected: a refused connection shows up only in SO_ERROR.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      return false;
    }
  }
  Adopt(fd);
  return true;
}

bool Socket::Connect(const char* host, int port, uint32_t timeoutMs) {
  // The old connection and its buffered bytes go first, even when the arguments then prove
  // unusable.
  Close();
  interrupted_ = false;
  if (!host || port < 0 || port > 65535) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0) return false;
  // The clock starts after the name lookup, so the time-out covers the connection attempts only.
  const Clock::time_point start = Clock::now();
  bool connected = false;
  // All addresses share the one time-out, and a stop during one attempt also keeps the remaining
  // addresses from being tried.
  for (addrinfo* a = found; a && !connected && !interrupted_; a = a->ai_next) {
    const uint32_t left = Remaining(start, timeoutMs);
    if (left == 0) break;
    connected = ConnectTo(a->ai_addr, a->ai_addrlen, a->ai_family, left);
  }
  ::freeaddrinfo(found);
  return connected;
}

// Takes ownership of the descriptor. Close comes first because it also empties both buffers, so no
// bytes of an earlier connection mix with those of the new one.
void Socket::Adopt(int fd) {
  Close();
  SetNoDelay(fd);
  fd_ = fd;
}

// The bytes are copied into out_, so the caller may reuse its buffer at once; true means gathered,
// not sent.
bool Socket::Send(const void* buffer, size_t count, int) {
  if (fd_ < 0) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  out_.insert(out_.end(), bytes, bytes + count);
  return true;
}

bool Socket::Flush(uint32_t timeoutMs) {
  interrupted_ = false;
  if (fd_ < 0) {
    out_.clear();
    return false;
  }
  const Clock::time_point start = Clock::now();
  size_t sent = 0;
  while (sent < out_.size()) {
    // send may take only part of the bytes, hence the running offset. MSG_NOSIGNAL turns a
    // vanished peer into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full send buffer is no failure: wait for room and try again. A time-out, a stop or any
    // other error falls through to the drop below; fd_ itself stays open until Close.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        WaitFor(fd_, POLLOUT, Remaining(start, timeoutMs)) == Wait::kReady)
      continue;
    // What could not be sent is dropped: the stream is broken either way.
    out_.clear();
    return false;
  }
  out_.clear();
  return true;
}

// The listening descriptor is shared by all Socket objects, so this replaces the port for every
// one of them.
bool Socket::Listen(int port) {
  StopListening();
  if (port < 0 || port > 65535) return false;
  g_listenFd = OpenListener(port);
  return g_listenFd >= 0;
}

bool Socket::GetConnection(uint32_t timeoutMs) {
  interrupted_ = false;
  const Clock::time_point start = Clock::now();
  while (g_listenFd >= 0) {
    // Accepting before waiting means that a client already queued is taken even with a time-out of
    // 0. The flags are given again because on Linux an accepted descriptor does not inherit them
    // from the listening one.
    const int fd = ::accept4(g_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      Adopt(fd);
      return true;
    }
    // ECONNABORTED means that this client left before it was accepted; the next one may still
    // come.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (WaitFor(g_listenFd, POLLIN, Remaining(start, timeoutMs)) != Wait::kReady) return false;
  }
  return false;
}

void Socket::StopListening() {
  if (g_listenFd >= 0) ::close(g_listenFd);
  g_listenFd = -1;
}

bool Socket::IsListening() { return g_listenFd >= 0; }

// Fills in_ until `count` bytes are there and only then copies them out, so on failure the
// caller's buffer is untouched. If 10 bytes are asked for and 6 arrive before the wait runs out,
// the answer is 0, and a later call for 6 is served from in_ without touching the connection.
size_t Socket::Receive(void* buffer, size_t count, int, int, uint32_t timeoutMs) {
  interrupted_ = false;
  const Clock::time_point start = Clock::now();
  while (inEnd_ - inStart_ < count) {
    if (fd_ < 0) return 0;
    // Keep the unread bytes at the front, with room for a chunk behind them.
    if (inStart_ > 0) {
      std::memmove(in_.data(), in_.data() + inStart_, inEnd_ - inStart_);
      inEnd_ -= inStart_;
      inStart_ = 0;
    }
    // The buffer holds at least `count` bytes, and fewer than `count` are unread here, so recv is
    // always offered some room and a result of 0 can only mean that the peer ended the stream.
    const size_t room = count > kReadChunk ? count : kReadChunk;
    if (in_.size() < room) in_.resize(room);
    const ssize_t n = ::recv(fd_, in_.data() + inEnd_, in_.size() - inEnd_, 0);
    if (n > 0) {
      inEnd_ += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN, Remaining(start, timeoutMs)) == Wait::kReady)
      continue;
    return 0;
  }
  if (count > 0) std::memcpy(buffer, in_.data() + inStart_, count);
  inStart_ += count;
  // Starting again at the front when all is read saves the next call the move.
  if (inStart_ == inEnd_) inStart_ = inEnd_ = 0;
  return count;
}

// Also resets both buffers. A repeated call finds fd_ at -1 and closes nothing; in_ keeps its
// storage for the next connection.
void Socket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  out_.clear();
  inStart_ = inEnd_ = 0;
}

std::string Socket::GetHostName() {
  // The last byte is held back from gethostname, so a name cut short still ends in a zero.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

bool Socket::Resolves(const char* host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (!host || ::getaddrinfo(host, nullptr, &hints, &found) != 0) return false;
  ::freeaddrinfo(found);
  return true;
}
