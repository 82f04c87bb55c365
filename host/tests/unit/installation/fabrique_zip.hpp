/*
 * fabriquer_zip writes each entry as a local header followed by its raw bytes. Meanwhile it builds
 * a central-directory record that points back at that header's offset. After the last entry it
 * appends all central records and closes them with the end record, which gives their count, size
 * and start. crc32 supplies the checksum both headers carry, and u16 and u32 write little-endian
 * fields.
 */
#pragma once

// Builds small zip archives (stored entries) with exactly the names and attributes a test
// needs, including the ones no archiver would write.
#include <cstdint>
#include <string>
#include <vector>

namespace essai {

struct EntreeFabrique {
    std::string nom;
    std::string contenu;
    // The default is a regular file with permissions 644.
    std::uint32_t mode_unix = 0100644;  // 0120777 makes a symbolic link
};

// Reflected CRC-32 as used by zip: the register starts at all ones and is inverted at the end, so
// an empty string gives 0.
inline std::uint32_t crc32(const std::string& octets) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char o : octets) {
        crc ^= o;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the low 16 bits of v. Callers must keep names, counts and sizes below 65536, or the high
// bits are lost.
inline void u16(std::vector<std::uint8_t>& s, std::uint32_t v) {
    s.push_back(static_cast<std::uint8_t>(v));
    s.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void u32(std::vector<std::uint8_t>& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
}

inline std::vector<std::uint8_t> fabriquer_zip(const std::vector<EntreeFabrique>& entrees) {
    std::vector<std::uint8_t> archive;
    std::vector<std::uint8_t> central;
    for (const auto& e : entrees) {
        // Taken before the header is written, because the central record must point at this
        // header's first byte.
        const auto position = static_cast<std::uint32_t>(archive.size());
        const auto crc = crc32(e.contenu);
        const auto taille = static_cast<std::uint32_t>(e.contenu.size());
        u32(archive, 0x04034b50);
        u16(archive, 20);
        u16(archive, 0x0800);  // names are UTF-8
        // With no compression, the compressed and uncompressed sizes written below are the same
        // value.
        u16(archive, 0);       // stored
        // Modification time, then date.
        u16(archive, 0);
        u16(archive, 0x21);
        u32(archive, crc);
        u32(archive, taille);
        u32(archive, taille);
        u16(archive, static_cast<std::uint32_t>(e.nom.size()));
        u16(archive, 0);
        archive.insert(archive.end(), e.nom.begin(), e.nom.end());
        archive.insert(archive.end(), e.contenu.begin(), e.contenu.end());

        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20);  // made on Unix, so the mode below is read
        u16(central, 20);
        u16(central, 0x0800);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, taille);
        u32(central, taille);
        u16(central, static_cast<std::uint32_t>(e.nom.size()));
        // Extra field length, comment length, start disk and internal attributes, all zero.
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        // Zip keeps the Unix mode in the high 16 bits of the external attributes.
        u32(central, e.mode_unix << 16);
        u32(central, position);
        central.insert(central.end(), e.nom.begin(), e.nom.end());
    }
    // The central directory starts right after the last entry's data, and the end record must give
    // this offset.
    const auto debut_central = static_cast<std::uint32_t>(archive.size());
    archive.insert(archive.end(), central.begin(), central.end());
    u32(archive, 0x06054b50);
    // A single-disk archive: this disk and the central directory's disk are both 0.
    u16(archive, 0);
    u16(archive, 0);
    // Entries on this disk and in total are the same count.
    u16(archive, static_cast<std::uint32_t>(entrees.size()));
    u16(archive, static_cast<std::uint32_t>(entrees.size()));
    u32(archive, static_cast<std::uint32_t>(central.size()));
    u32(archive, debut_central);
    // No archive comment.
    u16(archive, 0);
    return archive;
}

}  // namespace essai
