// The content of the kill-loop saves: an 8-byte save number, then bytes that
// follow from it, so a file can be checked whole without knowing which save won.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace vcltest {

inline QByteArray saveContent(std::uint64_t save, std::size_t bytes) {
    QByteArray content(qsizetype(bytes), '\0');
    std::memcpy(content.data(), &save, std::min<std::size_t>(sizeof save, bytes));
    for (std::size_t i = sizeof save; i < bytes; ++i)
        content[qsizetype(i)] = char((save * 131 + i * 7) & 0xFF);
    return content;
}

// Whether `file` is exactly one save's content.
inline bool isWholeSave(const QByteArray& file, std::size_t bytes) {
    if (std::size_t(file.size()) != bytes || bytes < sizeof(std::uint64_t))
        return false;
    std::uint64_t save = 0;
    std::memcpy(&save, file.constData(), sizeof save);
    return file == saveContent(save, bytes);
}

} // namespace vcltest
