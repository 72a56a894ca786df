#include "common/StartupTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace Kivo::StartupTrace {

namespace {

double NowMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The process's start in milliseconds of CLOCK_BOOTTIME (field 22 of
// /proc/self/stat, in clock ticks since boot).
double ProcessStartMs()
{
    FILE* file = std::fopen("/proc/self/stat", "r");
    if (!file)
        return NowMs(CLOCK_BOOTTIME);
    char buffer[1024] = {};
    const size_t size = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[size] = '\0';
    // The command name may hold blanks and parentheses: count fields after the last ')'.
    const char* field = std::strrchr(buffer, ')');
    if (!field)
        return NowMs(CLOCK_BOOTTIME);
    unsigned long long ticks = 0;
    // Fields 3 to 21 are skipped; field 22 is the start time.
    int index = 2;
    for (const char* p = field + 1; *p; ++p) {
        if (*p == ' ') {
            ++index;
            if (index == 22) {
                ticks = std::strtoull(p + 1, nullptr, 10);
                break;
            }
        }
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct TState {
    bool On = std::getenv("KIVO_STARTUP_TRACE") != nullptr;
    double Start = On ? ProcessStartMs() : 0;
};

TState& State()
{
    static TState state;
    return state;
}

}  // namespace

bool Enabled() { return State().On; }

double Elapsed() { return NowMs(CLOCK_BOOTTIME) - State().Start; }

void Mark(const char* label)
{
    if (!State().On)
        return;
    std::fprintf(stderr, "startup %8.1f %s\n", Elapsed(), label);
    std::fflush(stderr);
}

}  // namespace Kivo::StartupTrace
