// Test helper: saves FILE over and over until killed, each time BYTES bytes that
// say which save they belong to (see saveContent), written in pieces so that a
// kill can land anywhere in a save. Usage: atomic_save_child FILE BYTES
#include "platform/vcl/atomicfile.h"
#include "tests/vcl/save_content.h"

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString target = QString::fromLocal8Bit(argv[1]);
    const std::size_t bytes = std::strtoul(argv[2], nullptr, 10);
    const std::size_t piece = 64 * 1024;
    for (std::uint64_t save = 1;; ++save) {
        const QByteArray content = vcltest::saveContent(save, bytes);
        AtomicFileWriter writer(target);
        for (std::size_t at = 0; at < bytes; at += piece)
            writer.write(content.constData() + at, std::min(piece, bytes - at));
        writer.commit();
    }
}
