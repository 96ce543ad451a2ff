/** The identifiers the module uses: its trigger, the PPIs it locates, the
    vendor GUIDs of the variables it reads and the name of its HOB. */
#pragma once

#include "platform/ReadOnlyVariable2.h"
#include "platform/Smbus2.h"

inline constexpr EFI_GUID VelkorTriggerPpiGuid = {
    0x4DB945A7, 0xE314, 0x4A17, {0x9B, 0x70, 0xD3, 0x87, 0x46, 0x29, 0xBF, 0x3F}};
inline constexpr EFI_GUID gEfiPeiReadOnlyVariable2PpiGuid = EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID;
inline constexpr EFI_GUID gEfiPeiSmbus2PpiGuid = EFI_PEI_SMBUS2_PPI_GUID;
inline constexpr EFI_GUID CounterVariableGuid = {
    0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};
inline constexpr EFI_GUID SetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
inline constexpr EFI_GUID VelkorHobGuid = {
    0x9EB2F0E6, 0xA77E, 0x41C5, {0xBC, 0xD4, 0x01, 0x63, 0x6A, 0x80, 0x7E, 0xFA}};
