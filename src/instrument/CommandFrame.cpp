/*
 * Frames a payload: '!', the serial's leading characters, the payload, a checksum, then '\r'.
 */
#include "instrument/CommandFrame.h"

#include "instrument/InstrumentHex.h"

namespace instrument {

std::string FrameCommand(std::string_view serialText, std::string_view payload) {
    std::string frame = "!";
    frame += serialText.substr(0, kSerialLength);
    frame += payload;
    // The sum skips the '!' and is written as two uppercase hex digits.
    frame += UpperHex(ByteSum(std::string_view(frame).substr(1)), 2);
    frame += '\r';
    return frame;
}

}  // namespace instrument
