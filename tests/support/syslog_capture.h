// Reads what processes of the sandbox send to the system log: a datagram
// listener on /dev/log, as the appliance's syslog daemon would be.
#pragma once

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct SyslogMessage {
    int priority;       // facility and level as sent
    std::string ident;  // the program's name, with "[pid]" when logged
    std::string text;   // the message itself
};

class SyslogCapture {
  public:
    SyslogCapture();  // binds /dev/log (the sandbox's own)
    ~SyslogCapture();
    SyslogCapture(const SyslogCapture &) = delete;
    SyslogCapture &operator=(const SyslogCapture &) = delete;

    // Everything sent to it so far.
    std::vector<SyslogMessage> Messages();
    std::vector<std::string> Texts();
    // Whether some message matches the whole regular expression.
    bool Has(const std::string &pattern);

  private:
    void Loop();
    void TakeQueued();  // keeps every queued datagram; under mu_
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::vector<SyslogMessage> messages_;
    std::thread thread_;
};

}  // namespace testsupport
