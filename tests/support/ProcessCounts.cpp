/*
 * Starts and joins a thread that does nothing, then returns ThreadCount().
 */
#include "support/ProcessCounts.h"

#include <thread>

int SettledThreadCount() {
    std::thread([] {}).join();
    return ThreadCount();
}
