// Test helper: one save of TEXT to FILE through the atomic writer, as the user it
// runs as. Exit 0 when saved; 1 with the exception's message on stdout when not.
// Usage: atomic_save_once FILE TEXT
#include "platform/vcl/atomicfile.h"
#include "platform/vcl/exceptions.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    try {
        AtomicFileWriter writer(QString::fromLocal8Bit(argv[1]));
        writer.write(argv[2], std::strlen(argv[2]));
        writer.commit();
    } catch (const Exception& e) {
        std::printf("%s\n", e.Message.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
