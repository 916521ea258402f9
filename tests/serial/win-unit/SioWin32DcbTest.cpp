/*
 * Checks that the portable settings record and the Windows DCB convert into each other. Each bit
 * in Flags lands in the DCB's own bit field, and the parity and stop-bit values map to their
 * Windows constants. Converting back gives the same record. Each direction fills the length field
 * with the size of the structure it builds.
 */
#include <gtest/gtest.h>

#include "serial/win/SioWin32Dcb.h"

TEST(SioWin32Dcb, FlagBitsLandInTheDriversFields) {
    TSioDcb settings;
    settings.BaudRate = 9600;
    // DTR and RTS control are each one mode chosen from a group, so only one of each is set. Flags
    // not listed here (parity check, DSR flow, XOFF output) must come out as zero.
    settings.Flags = sio::dcbBinary | sio::dcbOutxCtsFlow | sio::dcbDtrControlEnable | sio::dcbInX |
                     sio::dcbRtsControlHandshake;
    settings.XonLim = 100;
    settings.XoffLim = 200;
    settings.Parity = sio::EvenParity;
    settings.StopBits = sio::TwoStopBits;
    settings.XoffChar = 0x19;
    const DCB block = SioDcbToWin32(settings);
    EXPECT_EQ(block.DCBlength, sizeof(DCB));
    EXPECT_EQ(block.BaudRate, 9600u);
    EXPECT_EQ(block.fBinary, 1u);
    EXPECT_EQ(block.fParity, 0u);
    EXPECT_EQ(block.fOutxCtsFlow, 1u);
    EXPECT_EQ(block.fOutxDsrFlow, 0u);
    EXPECT_EQ(block.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(block.fOutX, 0u);
    EXPECT_EQ(block.fInX, 1u);
    EXPECT_EQ(block.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
    EXPECT_EQ(block.XonLim, 100);
    EXPECT_EQ(block.XoffLim, 200);
    EXPECT_EQ(block.Parity, EVENPARITY);
    EXPECT_EQ(block.StopBits, TWOSTOPBITS);
    EXPECT_EQ(block.XoffChar, 0x19);
    // The trip back must give the original record, so nothing set above is lost or altered in
    // either direction.
    EXPECT_EQ(SioDcbFromWin32(block), settings);
}

TEST(SioWin32Dcb, DriverFieldsComeBackAsFlagBits) {
    // Zero-initialised, so any flag not set below must be absent from Flags.
    DCB block{};
    block.fDtrControl = DTR_CONTROL_HANDSHAKE;
    block.fRtsControl = RTS_CONTROL_TOGGLE;
    block.fAbortOnError = 1;
    block.fOutxDsrFlow = 1;
    block.ByteSize = 7;
    const TSioDcb settings = SioDcbFromWin32(block);
    // The length is the target record's size, not the block's zero DCBlength.
    EXPECT_EQ(settings.DCBlength, sizeof(TSioDcb));
    EXPECT_EQ(settings.Flags, sio::dcbDtrControlHandshake | sio::dcbRtsControlToggle |
                                  sio::dcbAbortOnError | sio::dcbOutxDsrFlow);
    EXPECT_EQ(settings.ByteSize, 7);
}
