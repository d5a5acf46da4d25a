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

    // The bytes of every connection made so far, each read to its end.
    std::vector<std::string> Connections();

  private:
    void Loop();
    void TakePending();  // accepts and reads every waiting connection; under mu_
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<std::string> connections_;
    std::thread thread_;
};

}  // namespace testsupport
