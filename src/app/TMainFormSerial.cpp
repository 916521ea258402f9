// The window's serial port and its activity lights.
#include <QString>

#include "app/MessageBox.h"
#include "app/TMainForm.h"
#include "base/ErrorInfo.h"
#include "serial/dispatch/SioMessages.h"
#include "serial/errors/SioExceptionDisplay.h"
#include "serial/qt/SioQtGlue.h"
#include "serial/qt/SioStatusLight.h"

void TMainForm::CreateSerialComponents() {
    // The port's events run on this thread; what a handler lets escape is shown like every
    // other message of the program.
    InstallSioQtGlue();
    SetSioExceptionDisplay(
        [](const std::string& text) { ShowMessage(QString::fromLocal8Bit(text)); });

    SioComPort1.SetBaud(9600);
    SioComPort1.SetTraceName("SERIAL.TRC");
    SioComPort1.SetLogName("SERIAL.LOG");
    SioComPort1.OnPortOpen = {this, &TMainForm::SioComPort1PortOpen};
    // A device that vanishes (an unplugged adapter) is said at once, as a failed send says it,
    // instead of at the next poll.
    SioComPort1.OnTriggerLineError = [this](TSioPort, std::uint16_t error, bool) {
        if (error == sio::LineErrorDeviceLost) Conversation.LineLost();
    };

    SioSLController1.Lights().SetTXDLight(LightTX);
    SioSLController1.Lights().SetRXDLight(LightRX);
}

void TMainForm::SioComPort1PortOpen(TSioPort) {
    SioSLController1.SetMonitoring(true);
    SioComPort1.ArmStatusTrigger(SioComPort1.NewStatusTrigger(sio::StatusLine),
                                 sio::LineOptionDeviceLost, true);
}

void TMainForm::CloseSerialPort() {
    try {
        SioComPort1.SetOpen(false);
    } catch (...) {
        ShowMessage(QString::fromLocal8Bit(DescribeCurrentException().message));
    }
}
