// Test helper: writes one registry value many times, as a second process would.
// Exit 1 with the registry's message on stdout when a write fails.
// With a fifth argument "hold" it then says "ready" and waits to be killed.
// Usage: registry_writer FILE KEY NAME VALUE [hold]
#include "platform/win/registry.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "hold"))
        return 2;
    registry::setFilePath(QString::fromLocal8Bit(argv[1]));
    for (int i = 0; i < 20; ++i)
        if (!registry::writeString(argv[2], argv[3],
                                   QString::fromLocal8Bit(argv[4]) + (i == 19 ? "" : "-"))) {
            std::printf("%s\n", registry::lastError().toLocal8Bit().constData());
            return 1;
        }
    // Values that met the other writer's lock wait in memory until it is free.
    if (!registry::flushPending(20000)) {
        std::printf("%s\n", registry::lastError().toLocal8Bit().constData());
        return 1;
    }
    if (argc == 6) {
        std::printf("ready\n");
        std::fflush(stdout);
        std::getchar(); // until killed
    }
    return 0;
}
