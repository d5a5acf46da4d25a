// A listener on a Unix-domain stream socket, as a local daemon would be: each
// connection's bytes are kept, in the order the connections came.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class StreamListener {
  public:
    explicit StreamListener(const std::string &path);  // binds and listens at path
    ~StreamListener();
    StreamListener(const StreamListener &) = delete;
    StreamListener &operator=(const StreamListener &) = delete;

    // The bytes of every connection closed so far; waits a moment for those in flight.
    std::vector<std::string> Connections();

  private:
    void Loop();
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::mutex mu_;
    std::vector<std::string> connections_;
    std::thread thread_;
};

}  // namespace testsupport
