/*
 * Supplies the Windows dispatcher, built for the given owning port, as the platform's dispatcher.
 */
#include "serial/dispatch/SioPlatformDispatcher.h"

#include "serial/win/SioWin32Dispatcher.h"

std::unique_ptr<TSioBaseDispatcher> MakeSioPlatformDispatcher(TSioCustomComPort* owner) {
    return std::make_unique<TSioWin32Dispatcher>(owner);
}
