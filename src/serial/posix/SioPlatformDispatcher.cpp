/*
 * On this platform every port gets the POSIX dispatcher, made for its owner.
 */
#include "serial/dispatch/SioPlatformDispatcher.h"

#include "serial/posix/SioPosixDispatcher.h"

std::unique_ptr<TSioBaseDispatcher> MakeSioPlatformDispatcher(TSioCustomComPort* owner) {
    return std::make_unique<TSioPosixDispatcher>(owner);
}
