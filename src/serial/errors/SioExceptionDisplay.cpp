/*
 * Keeps one process-wide exception display behind a mutex and shows exceptions through it only on
 * the thread that ran static initialisation.
 */
#include "serial/errors/SioExceptionDisplay.h"

#include <cstdio>
#include <mutex>
#include <thread>

#include "base/Exception.h"

namespace {

// Initialised before main runs, that is on the main thread.
const std::thread::id mainThread = std::this_thread::get_id();

std::mutex displayLock;

TSioExceptionDisplay& CurrentDisplay() {
    static TSioExceptionDisplay display;
    return display;
}

}  // namespace

bool OnSioMainThread() {
    return std::this_thread::get_id() == mainThread;
}

TSioExceptionDisplay SetSioExceptionDisplay(TSioExceptionDisplay display) {
    std::lock_guard guard(displayLock);
    // Reading and replacing under one lock means concurrent installers each get back exactly the
    // display they replaced.
    TSioExceptionDisplay previous = std::move(CurrentDisplay());
    CurrentDisplay() = std::move(display);
    return previous;
}

std::string SioExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

void ShowSioException(std::exception_ptr error) noexcept {
    if (!error || !OnSioMainThread()) return;
    try {
        TSioExceptionDisplay display;
        {
            std::lock_guard guard(displayLock);
            // Only the copy is taken under the lock; the display runs after the lock is released,
            // so a display that installs another one does not deadlock.
            display = CurrentDisplay();
        }
        const std::string text = SioExceptionText(error);
        // An empty display, the default, falls back to one line on the standard error stream.
        if (display)
            display(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    } catch (...) {
        // The display itself failed; there is nowhere left to report it.
    }
}
