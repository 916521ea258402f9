/*
 * Tests the in-memory log ring and how its records are written as text. Each test opens a
 * TSioLogStore with a capacity and a second size argument, then feeds records through the
 * fixture's Record helper. It then writes the log with LogWrite and compares the file's text after
 * a header that the fixture keeps constant. Writing empties the store and stops logging, so a test
 * that goes on calls LogOpen again. A seeded random test checks the ring against a deque model
 * that drops whole oldest records, and renders the expected text with AppendLogRecordText.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include <deque>
#include <random>

#include "SioTestFiles.h"
#include "serial/errors/SioErrorCodes.h"
#include "serial/trace/SioLogFormat.h"
#include "serial/trace/SioLogRecords.h"
#include "serial/trace/SioLogStore.h"
#include "support/TempDir.h"

namespace {

// A constant broken-down time. tm_year counts from 1900 and tm_mon from zero, and together they
// give the Date/time line of kHeader, which is day/month/two-digit year.
std::tm FixedTime() {
    std::tm t{};
    t.tm_mday = 7;
    t.tm_mon = 11;  // December
    t.tm_year = 126;
    t.tm_hour = 21;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

// The exact header LogWrite writes before the records, with CRLF line ends. It depends on
// FixedTime, on the system text set in the fixture, and on the device number 3 that Written
// passes, which gives "Device: COM3".
const char* const kHeader =
    "SIO v1.00\r\n"
    "Compiler : Unknown\r\n"
    "Operating System : Linux 6.1.0-test\r\n"
    "Device: COM3\r\n"
    "Date/time: 07/12/26, 21:05:09\r\n"
    "Time      Type      SubType       Data      OtherData\r\n"
    "--------  --------  ------------  --------  ---------\r\n";

class LogStoreTest : public ::testing::Test {
protected:
    // Installs the fixed clock and system text before any test opens the log, so every header
    // written equals kHeader.
    LogStoreTest() {
        log.SetLocalTimeSource(FixedTime);
        log.SetSystemText("Linux 6.1.0-test");
    }

    // Each test gets its own temporary directory, so files from one test never affect another.
    std::string File() const { return dir.Path() + "/SERIAL.LOG"; }

    void Record(std::uint8_t type, std::uint8_t subtype, std::uint32_t ms, std::uint32_t other,
                const std::string& data = {}) {
        // The record's length is the string's size, so the defaulted empty string gives a record
        // with no data bytes.
        log.LogRecord(type, subtype, ms, other, data.data(), static_cast<std::uint32_t>(data.size()));
    }

    // The file's text after the header.
    std::string Written(bool hexMode = true, bool allHex = false) {
        // Writes without append, checks that the file starts with kHeader (rfind at position 0),
        // and returns the rest. std::min keeps substr in range when the file is shorter than the
        // header, so a missing header shows up as a failed expectation rather than an exception.
        EXPECT_EQ(log.LogWrite(File(), false, hexMode, allHex, 3), sio::ecOK);
        const std::string text = ReadFileText(File());
        EXPECT_EQ(text.rfind(kHeader, 0), 0u) << text;
        return text.substr(std::min(text.size(), std::string(kHeader).size()));
    }

    TempDir dir;
    TSioLogStore log;
};

// Builds the expected text of one record for the model test. The caller sets header.length to
// data.size(), and the string's bytes are passed as unsigned bytes.
std::string RecordText(const TSioLogRecordHeader& header, const std::string& data, bool hexMode,
                       bool allHex) {
    std::string out;
    AppendLogRecordText(out, header, reinterpret_cast<const std::uint8_t*>(data.data()), hexMode,
                        allHex);
    return out;
}

}  // namespace

// 1234 ms prints as seconds with three decimals and four integer digits, and otherData prints as
// eight hex digits. In hex mode the carriage return shows as [0D] while printable bytes stay text.
// After LogWrite both Exists and Logging are false.
TEST_F(LogStoreTest, AQueuedBlockGivesTheDocumentedLine) {
    ASSERT_EQ(log.LogOpen(10000, 8192), sio::ecOK);
    EXPECT_TRUE(log.Logging());
    Record(sio::lgDispatch, sio::lgWriteCom, 1234, 5, "ATH\rx");
    EXPECT_EQ(Written(), "0001.234  Dispatch  WriteCom      00000005  ATH[0D]x\r\n");
    EXPECT_FALSE(log.Exists());
    EXPECT_FALSE(log.Logging());
}

// Records keep their order even when times go backwards. 99'999'999 ms widens the seconds field to
// five digits and shifts that line's later columns right. A status trigger's single data byte
// appears as a parenthesised word instead of hex: 5 gives "(Output sent)" and 1 gives "(Modem
// status)".
TEST_F(LogStoreTest, EveryRecordKindOfTheDispatcherIsNamed) {
    log.LogOpen(10000, 64);
    Record(sio::lgHandlerAlloc, sio::lgWindow, 0, 0x1234ABCD);
    Record(sio::lgTriggerAlloc, sio::lgStatusTrigger, 7, 13, std::string(1, '\5'));
    Record(sio::lgTriggerAlloc, sio::lgTimerTrigger, 8, 16);
    Record(sio::lgTriggerDataChange, sio::lgTimerTrigger, 9, 16, std::string("\x12\0\0\0", 4));
    Record(sio::lgTriggerDataChange, sio::lgAvailTrigger, 10, 1);
    Record(sio::lgDispatch, sio::lgReadCom, 61'000, 3, "OK\r");
    Record(sio::lgTrigger, sio::lgAvail, 61'001, 3);
    Record(sio::lgTrigger, sio::lgStatus, 61'002, 13);
    Record(sio::lgTriggerDispose, sio::lgStatusTrigger, 99'999'999, 13, std::string(1, '\1'));
    Record(sio::lgTriggerDispose, sio::lgTimer, 10'000'000, 16);
    Record(sio::lgHandlerDispose, sio::lgWindow, 10'000'001, 0x1234ABCD);
    EXPECT_EQ(Written(),
              "0000.000  TrgHdAlc  Window        1234ABCD  \r\n"
              "0000.007  TrigAllc  Status        0000000D  (Output sent)\r\n"
              "0000.008  TrigAllc  Timer         00000010  \r\n"
              "0000.009  TrDatChg  Timer         00000010  [12][00][00][00]\r\n"
              "0000.010  TrDatChg  Avail         00000001  \r\n"
              "0061.000  Dispatch  ReadCom       00000003  OK[0D]\r\n"
              "0061.001  Trigger   Avail         00000003  \r\n"
              "0061.002  Trigger   Status        0000000D  \r\n"
              "99999.999  TrigDisp  Status        0000000D  (Modem status)\r\n"
              "10000.000  TrigDisp  Timer         00000010  \r\n"
              "10000.001  TrgHdDsp  Window        1234ABCD  \r\n");
}

// With allHex, modem-status lines get one extra space and decode otherData into line names: 0x11
// gives DCTS CTS, 0xF0 gives CTS DSR RI DCD, and 0 gives empty parentheses. User records show a
// blank subtype and write their data raw, including the CR. allHex also renders the printable
// space as [20].
TEST_F(LogStoreTest, ModemBitsUserTextAndDecimalForms) {
    log.LogOpen(1000, 64);
    Record(sio::lgDispatch, sio::lgModemStatus, 1, 0x11);
    Record(sio::lgDispatch, sio::lgModemStatus, 2, 0xF0);
    Record(sio::lgDispatch, sio::lgModemStatus, 3, 0);
    Record(sio::lgUser, sio::lgNone, 4, 0, "hi\r");
    Record(sio::lgDispatch, sio::lgReadCom, 5, 2, "\x07 ");
    EXPECT_EQ(Written(false, true),
              "0000.001  Dispatch  Modem status  00000011   (DCTS CTS)\r\n"
              "0000.002  Dispatch  Modem status  000000F0   (CTS DSR RI DCD)\r\n"
              "0000.003  Dispatch  Modem status  00000000   ()\r\n"
              "0000.004  User                    00000000  hi\r\r\n"
              "0000.005  Dispatch  ReadCom       00000002  [07][20]\r\n");

    // The earlier write emptied the store, so it is reopened. With hexMode and allHex both false,
    // non-printable bytes appear as decimal in brackets: 7 becomes [7], CR becomes [13] and 0xC8
    // becomes [200], while the space stays text.
    log.LogOpen(1000, 64);
    Record(sio::lgDispatch, sio::lgReadCom, 5, 4, "\x07\r\xC8 ");
    EXPECT_EQ(Written(false, false), "0000.005  Dispatch  ReadCom       00000004  [7][13][200] \r\n");
}

// A data line holds at most 33 text characters, and a bracketed byte is never split. So 40 'z'
// bytes become 33 and 7, and ten [0A] groups become eight and two.
TEST_F(LogStoreTest, LongDataWrapsUnderThePrefix) {
    log.LogOpen(10000, 100);
    Record(sio::lgDispatch, sio::lgReadCom, 1, 40, std::string(40, 'z'));
    Record(sio::lgDispatch, sio::lgWriteCom, 2, 10, std::string(10, '\n'));
    // 44 is the width of the prefix: the 8-character time, the 8-character type and the
    // 8-character otherData, each followed by two spaces, plus the 14-character subtype column.
    const std::string pad(44, ' ');
    EXPECT_EQ(Written(),
              "0000.001  Dispatch  ReadCom       00000028  " + std::string(33, 'z') + "\r\n" + pad +
                  std::string(7, 'z') + "\r\n" + "0000.002  Dispatch  WriteCom      0000000A  " +
                  "[0A][0A][0A][0A][0A][0A][0A][0A]\r\n" + pad + "[0A][0A]\r\n");
}

// Each record costs a 16-byte header plus its data, so 16 + 24 = 40 bytes. Every new record past
// the second evicts the oldest whole record, leaving records 4 and 5, whose letters are 'a' + i,
// i.e. 'e' and 'f'.
TEST_F(LogStoreTest, AFullRingDropsWholeOldestRecords) {
    log.LogOpen(100, 16);  // room for two 40-byte records, not three
    for (std::uint32_t i = 1; i <= 5; ++i)
        Record(sio::lgDispatch, sio::lgReadCom, i, 24, std::string(24, static_cast<char>('a' + i)));
    EXPECT_EQ(Written(),
              "0000.004  Dispatch  ReadCom       00000018  eeeeeeeeeeeeeeeeeeeeeeee\r\n"
              "0000.005  Dispatch  ReadCom       00000018  ffffffffffffffffffffffff\r\n");
}

// otherData still shows the full 8192 (00002000) even when the stored data is cut.
TEST_F(LogStoreTest, ARecordLargerThanTheRingIsKeptWholeWithItsDataCut) {
    log.LogOpen(40, 16);
    Record(sio::lgTrigger, sio::lgAvail, 1, 1);
    Record(sio::lgDispatch, sio::lgReadCom, 2, 8192, std::string(8192, 'q'));  // ring holds 23
    // The big record had already evicted record 1. Two 16-byte headers plus the big record no
    // longer fit, so it is evicted whole.
    Record(sio::lgTrigger, sio::lgAvail, 3, 8192);
    Record(sio::lgTrigger, sio::lgAvail, 4, 0);
    // The big record made room for itself; the two small ones then pushed it out again.
    EXPECT_EQ(Written(),
              "0000.003  Trigger   Avail         00002000  \r\n"
              "0000.004  Trigger   Avail         00000000  \r\n");

    // Alone in an empty ring, the big record is written with its data cut to 23 bytes.
    log.LogOpen(40, 16);
    Record(sio::lgDispatch, sio::lgReadCom, 2, 8192, std::string(8192, 'q'));
    EXPECT_EQ(Written(), "0000.002  Dispatch  ReadCom       00002000  " + std::string(23, 'q') +
                             "\r\n");

    // A ring that cannot hold a header keeps nothing and writes nothing.
    log.LogOpen(16, 16);
    Record(sio::lgTrigger, sio::lgAvail, 1, 1);
    // LogWrite still returns ecOK but creates no file when the ring kept nothing.
    EXPECT_EQ(log.LogWrite(File() + ".tiny", false, true, false, 3), sio::ecOK);
    EXPECT_FALSE(FileExists(File() + ".tiny"));
}

// Twenty rounds from a fixed seed, so any failure repeats. Each round reopens a 203-byte ring and
// feeds 1 to 60 records with type 0–20, subtype 1–3 and 0–89 random data bytes.
TEST_F(LogStoreTest, TheRingMatchesAModelAcrossManyWraps) {
    const std::size_t capacity = 203;
    std::mt19937 random(4711);
    for (int round = 0; round < 20; ++round) {
        log.LogOpen(static_cast<std::int32_t>(capacity), 8);
        std::deque<std::pair<TSioLogRecordHeader, std::string>> model;
        std::size_t used = 0;
        const int records = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < records; ++i) {
            TSioLogRecordHeader h;
            h.type = static_cast<std::uint8_t>(random() % 21);
            h.subtype = static_cast<std::uint8_t>(1 + random() % 3);
            h.timeMs = static_cast<std::uint32_t>(random() % 100000);
            h.otherData = static_cast<std::uint32_t>(random());
            std::string data(random() % 90, '\0');
            for (char& c : data) c = static_cast<char>(random());
            h.length = static_cast<std::uint32_t>(data.size());
            Record(h.type, h.subtype, h.timeMs, h.otherData, data);
            model.emplace_back(h, data);
            // The model charges 16 header bytes per record and pops from the front while the total
            // exceeds capacity, so a total equal to capacity is kept.
            used += 16 + data.size();
            while (used > capacity) {
                used -= 16 + model.front().second.size();
                model.pop_front();
            }
        }
        std::string expected;
        // Rendered with hexMode true and allHex false, matching Written's defaults.
        for (const auto& [h, data] : model) expected += RecordText(h, data, true, false);
        ASSERT_EQ(Written(), expected) << "round " << round;
    }
}

TEST_F(LogStoreTest, PauseResumeResetAndEmptyLogs) {
    // LogWrite succeeds both with no log open and with an empty log. Neither creates a file, and
    // the empty log is discarded.
    EXPECT_EQ(log.LogWrite(File(), false, true, false, 3), sio::ecOK);  // no log at all
    log.LogOpen(1000, 16);
    EXPECT_EQ(log.LogWrite(File(), false, true, false, 3), sio::ecOK);  // empty log
    EXPECT_FALSE(FileExists(File()));
    EXPECT_FALSE(log.Exists());

    log.LogOpen(1000, 16);
    Record(sio::lgTrigger, sio::lgAvail, 1, 1);
    log.LogPause();
    // Dropped because the log is paused.
    Record(sio::lgTrigger, sio::lgAvail, 2, 2);
    log.LogResume();
    Record(sio::lgTrigger, sio::lgAvail, 3, 3);
    EXPECT_EQ(Written(),
              "0000.001  Trigger   Avail         00000001  \r\n"
              "0000.003  Trigger   Avail         00000003  \r\n");

    log.LogOpen(1000, 16);
    Record(sio::lgTrigger, sio::lgAvail, 1, 1);
    // The second LogOpen drops record 1, and LogReset then drops record 2.
    log.LogOpen(1000, 16);  // an existing log is only emptied
    Record(sio::lgTrigger, sio::lgAvail, 2, 2);
    log.LogReset();
    Record(sio::lgTrigger, sio::lgAvail, 3, 3);
    EXPECT_EQ(Written(), "0000.003  Trigger   Avail         00000003  \r\n");

    // After LogWrite there is no log, so resuming does not start logging.
    log.LogResume();
    EXPECT_FALSE(log.Logging());
    // A capacity above 16'000'000 or below zero is rejected.
    EXPECT_EQ(log.LogOpen(16'000'001, 16), sio::ecBadArgument);
    EXPECT_EQ(log.LogOpen(-1, 16), sio::ecBadArgument);
}

TEST_F(LogStoreTest, AFileThatCannotBeOpenedLeavesTheLogForAnotherTry) {
    log.LogOpen(1000, 16);
    Record(sio::lgTrigger, sio::lgAvail, 1, 1);
    // The open failure's result is returned. The records and Exists remain, but Logging stops, so
    // the next Written still writes record 1.
    EXPECT_EQ(log.LogWrite(dir.Path() + "/missing/SERIAL.LOG", false, true, false, 3),
              kMissingFolderResult);
    EXPECT_TRUE(log.Exists());
    EXPECT_FALSE(log.Logging());
    EXPECT_EQ(Written(), "0000.001  Trigger   Avail         00000001  \r\n");

    // Appending adds a second header and its records after the first file's text.
    log.LogOpen(1000, 16);
    Record(sio::lgTrigger, sio::lgAvail, 2, 2);
    // Appending writes a second header after the existing text.
    ASSERT_EQ(log.LogWrite(File(), true, true, false, 3), sio::ecOK);
    EXPECT_EQ(ReadFileText(File()), std::string(kHeader) +
                                        "0000.001  Trigger   Avail         00000001  \r\n" +
                                        kHeader +
                                        "0000.002  Trigger   Avail         00000002  \r\n");

    log.LogOpen(1000, 16);
    Record(sio::lgTrigger, sio::lgAvail, 2, 2);
    // A write error reports ecDiskFull, and the log is discarded anyway.
    EXPECT_EQ(log.LogWrite("/dev/full", false, true, false, 3), sio::ecDiskFull);
    EXPECT_FALSE(log.Exists());
}

// On POSIX the system text is uname's sysname and release joined by a space. On Windows it starts
// with "Windows " and contains a nonzero digit.
TEST(LogHeader, NamesTheRunningKernelAndTheDevice) {
#ifdef _WIN32
    const std::string system = LogSystemText();
    EXPECT_EQ(system.rfind("Windows ", 0), 0u) << system;
    EXPECT_NE(system.find_first_of("123456789"), std::string::npos) << system;
#else
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(LogSystemText(), std::string(name.sysname) + " " + name.release);
#endif
    // A 200-character system text is cut to 80 in the header, and device number 12 is written as
    // COM12.
    const std::string header = LogHeaderText(std::string(200, 'k'), 12, FixedTime());
    EXPECT_NE(header.find("Operating System : " + std::string(80, 'k') + "\r\n"), std::string::npos);
    EXPECT_NE(header.find("\r\nDevice: COM12\r\n"), std::string::npos);
}
