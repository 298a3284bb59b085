// Reply handlers of the auxiliary setups (GSM, GPRS, KD21 channels, KD22 universal inputs).
#pragma once

#include <cstddef>

namespace datrel {

class LoggerEngine;

void OnGsmRead(LoggerEngine& engine);           // 0x8B
void OnGsmWritten(LoggerEngine& engine);        // 0x81
void OnGprsRead(LoggerEngine& engine);          // 0x8F
void OnGprsWritten(LoggerEngine& engine);       // 0x8D, and 0x83 after the second GPRS write
void OnGprsTextRead(LoggerEngine& engine);      // 0x85
void OnChannelsRead(LoggerEngine& engine);      // 0x6A
void OnChannelsWritten(LoggerEngine& engine);   // 0x6E
void OnUniversalRead(LoggerEngine& engine);     // 0xA7
void OnUniversalWritten(LoggerEngine& engine);  // 0xA5

// After a configuration reply: the KD21 channel read follows a 98-byte reply, the KD22
// universal read the first reply of a type-12 logger.
void StartAutomaticAuxRead(LoggerEngine& engine, std::size_t replyLength);

}  // namespace datrel
