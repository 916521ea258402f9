// Decoding the instrument's replies and the register texts.
#include <gtest/gtest.h>

#include "instrument/RegisterMap.h"
#include "instrument/Replies.h"

using namespace instrument;

TEST(RepliesTest, SerialAndTypeComeFromTheirPositions) {
    // In a reply to the ?#### inquiry, the type letter is the seventh character and the serial is
    // the up to five after it; a frame too short for a type gives '\0', and a short serial comes
    // back cut.
    EXPECT_EQ(ReplyType(":?####QA1234F1"), 'Q');
    EXPECT_EQ(SerialOfReply(":?####QA1234F1"), "A1234");
    EXPECT_EQ(ReplyType(":A12"), '\0');
    EXPECT_EQ(SerialOfReply(":?####QA1"), "A1");
}

TEST(RepliesTest, TimeFieldsAreHexInEitherCaseAndOnlyRealDatesAreValid) {
    // From the eighth character on, the fields are two hex digits each: 1a is 26, read as 2026,
    // then 0c is month 12, 1F day 31, 17 hour 23 and 3b minute 59.
    const InstrumentTime time = TimeOfReply(":A1234E1a0c1F173b99FFxx");
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.month, 12);
    EXPECT_EQ(time.day, 31);
    EXPECT_EQ(time.hour, 23);
    EXPECT_EQ(time.minute, 59);
    EXPECT_TRUE(time.IsValid());

    // 2024 and 2000 are leap years and 2100 is not, so 29 February is refused in 2100 and in 2025.
    EXPECT_TRUE((InstrumentTime{2024, 2, 29, 0, 0}.IsValid()));
    EXPECT_TRUE((InstrumentTime{2000, 2, 29, 0, 0}.IsValid()));
    for (const InstrumentTime bad : {InstrumentTime{2025, 2, 29, 0, 0}, InstrumentTime{2100, 2, 29, 0, 0},
                                     InstrumentTime{2026, 0, 1, 0, 0}, InstrumentTime{2026, 13, 1, 0, 0},
                                     InstrumentTime{2026, 4, 31, 0, 0}, InstrumentTime{2026, 1, 0, 0, 0},
                                     InstrumentTime{2026, 1, 1, 24, 0}, InstrumentTime{2026, 1, 1, 0, 60}})
        EXPECT_FALSE(bad.IsValid()) << bad.year << "-" << bad.month << "-" << bad.day << " "
                                    << bad.hour << ":" << bad.minute;
    // Fields that do not parse count as 0, which no month or day allows.
    EXPECT_FALSE(TimeOfReply(":A1234E1Axx1F1700").IsValid());
    EXPECT_FALSE(TimeOfReply(":A1234E00").IsValid());
}

TEST(RepliesTest, RegisterAndInfoReplies) {
    // After the type come four hex digits of register (00D9 is 0xD9) and 16 characters of data;
    // the two characters after the data are left out.
    const RegisterReply reg = RegisterOfReply(":A1234300D9  ROTCUDORP 9999XX");
    EXPECT_EQ(reg.Register, 0xD9);
    EXPECT_EQ(reg.Data, "  ROTCUDORP 9999");
    EXPECT_EQ(RegisterOfReply(":A12343zz01").Register, 0);
    EXPECT_EQ(RegisterOfReply(":A12343FFFF").Register, 0xFFFF);

    // The four hex digits after the a are the item code, 8005 here, and the caption is the 16
    // characters after it.
    const InfoReply version = InfoOfReply(":A1234a8005V2.31 2026-11-02xyz41");
    EXPECT_EQ(version.Code, kInfoSoftwareVersion);
    EXPECT_EQ(SoftwareVersionCaption(version), "V2.31 2026-11-02");
    // The type caption drops its leading i and the blanks after the name.
    const InfoReply type = InfoOfReply(":A1234a8016iBrake tester 2B  7F");
    EXPECT_EQ(type.Code, kInfoInstrumentType);
    EXPECT_EQ(InstrumentTypeCaption(type), "Brake tester 2B");
    // Without its "i" the type is not trusted.
    EXPECT_EQ(InstrumentTypeCaption(InfoOfReply(":A1234a8016xBrake tester 2B 7F")),
              "____________");
    EXPECT_EQ(InstrumentTypeCaption(InfoOfReply(":A1234a8016")), "____________");
    // A code below 0x8000 wraps round to a large one, never to a known item.
    EXPECT_EQ(InfoOfReply(":A1234a0005").Code, 0x8005);
}

TEST(RegisterMapTest, EveryListRegisterMapsToItsEntry) {
    struct Case {
        std::uint16_t reg;
        int list;
        int entry;
    };
    // The entry is the distance from the first register of its list, so 146 - 48 gives plant entry
    // 98; trailers run from 147 to 218, and 255 alone is the company list.
    for (const Case c : {Case{40, kAddressList, 0}, Case{47, kAddressList, 7},
                         Case{48, kPlantList, 0}, Case{146, kPlantList, 98},
                         Case{147, kTrailerList, 0}, Case{216, kTrailerList, 69},
                         Case{217, kTrailerList, 70}, Case{218, kTrailerList, 71},
                         Case{219, kFriendlyList, 0}, Case{226, kFriendlyList, 7},
                         Case{227, kExaminerList, 0}, Case{234, kExaminerList, 7},
                         Case{235, kSiteList, 0}, Case{250, kSiteList, 15},
                         Case{251, kBrakeList, 0}, Case{254, kBrakeList, 3},
                         Case{255, kCompanyList, 0}}) {
        const auto entry = EntryOfRegister(c.reg);
        ASSERT_TRUE(entry) << c.reg;
        EXPECT_EQ(entry->List, c.list) << c.reg;
        EXPECT_EQ(entry->Entry, c.entry) << c.reg;
    }
    for (const std::uint16_t outside : {0, 15, 16, 17, 39, 256, 0xFFFF})
        EXPECT_FALSE(EntryOfRegister(outside)) << outside;
}

TEST(RegisterMapTest, TextsTravelReversedAndAddressesIn13Characters) {
    // Texts are padded with blanks or cut to 16 characters, then reversed: PRODUCTOR 9999 has 14,
    // so two blanks end up in front.
    EXPECT_EQ(EncodeEntry("PRODUCTOR 9999"), "  9999 ROTCUDORP");
    EXPECT_EQ(EncodeEntry("0123456789ABCDEFGH"), "FEDCBA9876543210");
    EXPECT_EQ(DecodeEntry("  9999 ROTCUDORP"), "PRODUCTOR 9999  ");
    // An address is cut or padded to 13 characters, led by three zeros and reversed, so
    // 0012F3A4B5C6 plus one blank becomes 0000012F3A4B5C6 sent backwards.
    EXPECT_EQ(EncodeAddress("0012F3A4B5C6"), " 6C5B4A3F2100000");
    EXPECT_EQ(EncodeAddress("0012F3A4B5C6").size(), 16u);
    EXPECT_EQ(EncodeAddress("0012F3A4B5C6XYZW"), "X6C5B4A3F2100000");
    // Reading an address takes the first 13 of the 16 characters: 13 come back, not 16.
    EXPECT_EQ(DecodeAddress(" 6C5B4A3F2100000"), "0012F3A4B5C6 ");
    EXPECT_EQ(DecodeAddress(EncodeAddress("ABC")), "ABC          ");
}
