/*
 * Swaps the library's log sink for one that stores each text in a list, and puts the previous sink
 * back on destruction. The list and the saved sink are file globals, so captures must not overlap:
 * a second one would empty the first one's texts.
 */
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/cxx/log.h"
#include "core/qlibc.h"

namespace testsupport {
namespace {

std::vector<std::string> g_texts;
qlibc::LogSink g_previous = nullptr;

void Sink(int, const char *text) {
    // Trailing newlines are dropped so that a pattern can match the whole text without naming
    // them.
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    g_texts.push_back(t);
}

}  // namespace

LogCapture::LogCapture() {
    g_texts.clear();
    g_previous = qlibc::SetLogSink(Sink);
}

LogCapture::~LogCapture() {
    qlibc::SetLogSink(g_previous);
}

const std::vector<std::string> &LogCapture::Texts() const {
    return g_texts;
}

bool LogCapture::Has(const std::string &pattern) const {
    std::regex re(pattern);
    for (const auto &t : g_texts)
        if (std::regex_match(t, re)) return true;
    return false;
}

void LogCapture::ExpectHasAll(const std::vector<std::string> &patterns) const {
    for (const auto &pattern : patterns) {
        if (Has(pattern)) continue;
        std::string logged;
        for (const auto &t : g_texts) logged += "  " + t + "\n";
        ADD_FAILURE() << pattern << "\nlogged:\n" << logged;
    }
}

void LogCapture::Clear() {
    g_texts.clear();
}

void ClearErr() {
    QLIBCErrSetEx(0, nullptr, 0);
}

}  // namespace testsupport
