/*
 * Connects the port layer to Qt. Notifiers are created as TSioQtNotifier objects, and the prompt
 * for an invalid port is SelectComPort.
 */
#include "serial/qt/SioQtGlue.h"

#include "serial/port/SioPortHooks.h"
#include "serial/qt/SioQtNotifier.h"
#include "serial/qt/SioSelCom.h"

void InstallSioQtGlue() {
    SetSioNotifierFactory([](TSioWindowProc procedure) -> std::unique_ptr<TSioNotifier> {
        return std::make_unique<TSioQtNotifier>(std::move(procedure));
    });
    SetSioPortPrompt(SelectComPort);
}
