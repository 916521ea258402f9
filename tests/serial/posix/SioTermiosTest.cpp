/*
 * Checks how the port's DCB record converts to a termios structure and back. SioDcbToTermios must
 * turn a shell-style cooked terminal into a raw line with the requested rate, format and flow
 * control, and reads on it must return at once. SioDcbFromTermios must recover the same record.
 * Invalid requests must fail and leave the structure as it was. Every test starts from
 * CookedTerminal, so each flag the conversion has to clear is really set beforehand.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "serial/errors/SioErrorCodes.h"
#include "serial/posix/SioTermios.h"

namespace {

// Fills only rate, format and flags; other members keep TSioDcb's defaults, which the round-trip
// test compares as well.
TSioDcb Record(std::uint32_t baud, std::uint8_t size, std::uint8_t parity, std::uint8_t stop,
               std::uint32_t flags = sio::dcbBinary | sio::dcbDtrControlEnable |
                                     sio::dcbRtsControlEnable) {
    TSioDcb dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = size;
    dcb.Parity = parity;
    dcb.StopBits = stop;
    dcb.Flags = flags;
    return dcb;
}

// A terminal as a shell leaves it: line editing, echo, signals, output processing.
termios CookedTerminal() {
    // Value-initialised, so any flag not named below starts clear.
    termios t{};
    t.c_iflag = ICRNL | IXON | BRKINT;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    // CS7 with PARENB and HUPCL means the size, parity and hang-up bits must be rewritten by the
    // conversion, not merely added to.
    t.c_cflag = CS7 | PARENB | HUPCL;
    // VMIN 1 with VTIME 5 would make read() block for a byte and then wait in tenths of a second;
    // the conversion has to zero both.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    return t;
}

}  // namespace

TEST(SioTermios, WritesARawLineThatReadsAtOnce) {
    termios t = CookedTerminal();
    ASSERT_EQ(SioDcbToTermios(Record(9600, 8, sio::NoParity, sio::OneStopBit), t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Without CREAD the driver drops received bytes, and without CLOCAL the line would depend on
    // the carrier signal, so both must be set.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | BRKINT | INPCK), 0u);
    // VMIN and VTIME both 0 make read() return at once with whatever is buffered, possibly
    // nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(SioTermios, EveryFormatAndFlowSettingSurvivesTheRoundTrip) {
    // Together the five records cover every parity value, all three stop-bit settings, sizes 5 to
    // 8, and CTS/RTS handshake, output XON/XOFF and input XON/XOFF flow.
    const TSioDcb records[] = {
        Record(9600, 8, sio::NoParity, sio::OneStopBit),
        Record(19200, 7, sio::EvenParity, sio::TwoStopBits, sio::dcbBinary | sio::dcbParity),
        Record(115200, 8, sio::OddParity, sio::OneStopBit,
               sio::dcbBinary | sio::dcbOutxCtsFlow | sio::dcbRtsControlHandshake),
        Record(300, 5, sio::MarkParity, sio::One5StopBits, sio::dcbBinary | sio::dcbOutX),
        Record(57600, 6, sio::SpaceParity, sio::OneStopBit, sio::dcbBinary | sio::dcbInX),
    };
    for (const TSioDcb& written : records) {
        termios t = CookedTerminal();
        ASSERT_EQ(SioDcbToTermios(written, t), 0) << written.BaudRate;
        // Rate and format in the copy are spoiled first, so equality proves SioDcbFromTermios
        // filled them from t and did not just keep the copy's values.
        TSioDcb read = written;
        read.BaudRate = 0;
        read.ByteSize = 0;
        // 9 is none of the parity or stop-bit values the records use, so a field the reader
        // skipped shows up as a mismatch.
        read.Parity = 9;
        read.StopBits = 9;
        SioDcbFromTermios(t, read);
        EXPECT_EQ(read, written) << written.BaudRate;
    }
}

TEST(SioTermios, FlowControlMapsToTheDriversHandshakes) {
    termios t{};
    TSioDcb dcb = Record(9600, 8, sio::NoParity, sio::OneStopBit,
                         sio::dcbBinary | sio::dcbOutX | sio::dcbInX | sio::dcbOutxCtsFlow);
    // Distinct characters show that XonChar and XoffChar are copied into VSTART and VSTOP rather
    // than left at the terminal's defaults.
    dcb.XonChar = 0x21;
    dcb.XoffChar = 0x22;
    ASSERT_EQ(SioDcbToTermios(dcb, t), 0);
    // The three flow flags together must set CRTSCTS and both IXON and IXOFF.
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x21);
    EXPECT_EQ(t.c_cc[VSTOP], 0x22);

    // A device switched to hardware flow elsewhere shows as both handshake directions.
    TSioDcb plain = Record(9600, 8, sio::NoParity, sio::OneStopBit);
    // plain starts with RTS enabled and no CTS flow; termios has a single CRTSCTS bit for both
    // directions, so reading it must switch on CTS flow and RTS handshake together.
    SioDcbFromTermios(t, plain);
    EXPECT_NE(plain.Flags & sio::dcbOutxCtsFlow, 0u);
    EXPECT_EQ(plain.Flags & sio::dcbRtsControlMask, sio::dcbRtsControlHandshake);
    // Once CRTSCTS is cleared, RTS must fall back to plain Enable rather than keep the handshake
    // mode.
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    SioDcbFromTermios(t, plain);
    EXPECT_EQ(plain.Flags & sio::dcbOutxCtsFlow, 0u);
    EXPECT_EQ(plain.Flags & sio::dcbRtsControlMask, sio::dcbRtsControlEnable);
}

TEST(SioTermios, RefusesWhatTheLineCannotDoAndLeavesTheSettingsAlone) {
    const termios before = CookedTerminal();
    termios t = before;
    // Each bad field gets its own code: an unsupported rate gives ecBaudRate, size 9 gives
    // ecByteSize, and parity 7 or stop setting 5 give -EINVAL.
    EXPECT_EQ(SioDcbToTermios(Record(12345, 8, sio::NoParity, sio::OneStopBit), t),
              sio::ecBaudRate);
    EXPECT_EQ(SioDcbToTermios(Record(9600, 9, sio::NoParity, sio::OneStopBit), t), sio::ecByteSize);
    EXPECT_EQ(SioDcbToTermios(Record(9600, 8, 7, sio::OneStopBit), t), -EINVAL);
    EXPECT_EQ(SioDcbToTermios(Record(9600, 8, sio::NoParity, 5), t), -EINVAL);
    // The rejected calls must not have touched t, so a refused setting never leaves the line half
    // changed.
    EXPECT_EQ(t.c_cflag, before.c_cflag);
    EXPECT_EQ(t.c_lflag, before.c_lflag);
    // The driver's rate codes are rates too.
    EXPECT_EQ(SioDcbToTermios(Record(0xFF16, 8, sio::NoParity, sio::OneStopBit), t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
}
