#include "interruption.h"

#include "temporary_owner.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sdc::conv {

namespace {

std::recursive_mutex& registryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::multimap<int, std::string>& registry() {
    static auto* names = new std::multimap<int, std::string>; // still there while the program exits
    return *names;
}

std::multimap<int, std::string>& journals() {
    static auto* names = new std::multimap<int, std::string>;
    return *names;
}

void erase(std::multimap<int, std::string>& from, int directory, const std::string& name) {
    auto [begin, end] = from.equal_range(directory);
    for (auto it = begin; it != end; ++it)
        if (it->second == name) {
            from.erase(it);
            return;
        }
}

// The thread that waits for Ctrl-C and SIGTERM, once it runs.
pthread_t waiter;

// A signal that reaches a thread which does not block it (one the runtime
// started before main, such as a sanitizer's) goes on to the waiting thread.
void passToWaiter(int signal) {
    pthread_kill(waiter, signal);
}

sigset_t interruptions() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

std::recursive_mutex& TemporaryNames::lock() {
    return registryMutex();
}

void TemporaryNames::add(int directory, const std::string& name) {
    registry().emplace(directory, name);
}

void TemporaryNames::remove(int directory, const std::string& name) {
    erase(registry(), directory, name);
}

void TemporaryNames::addJournal(int directory, const std::string& name) {
    journals().emplace(directory, name);
}

void TemporaryNames::removeJournal(int directory, const std::string& name) {
    erase(journals(), directory, name);
}

void catchInterruptions() {
    const sigset_t set = interruptions();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread thread([set] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        // Never released: no thread makes a name after this.
        registryMutex().lock();
        // A document half put in place goes; then the files, then the
        // directories that held them.
        for (const auto& [directory, name] : journals()) undoJournal(directory, name);
        for (const auto& [directory, name] : registry()) ::unlinkat(directory, name.c_str(), 0);
        for (const auto& [directory, name] : registry()) ::unlinkat(directory, name.c_str(), AT_REMOVEDIR);
        ::_exit(128 + signal);
    });
    waiter = thread.native_handle();
    thread.detach();
    struct sigaction pass {};
    pass.sa_handler = passToWaiter;
    sigemptyset(&pass.sa_mask);
    sigaction(SIGINT, &pass, nullptr);
    sigaction(SIGTERM, &pass, nullptr);
}

} // namespace sdc::conv
