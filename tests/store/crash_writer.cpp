// Saves the crash test's documents over and over until it is killed. Arguments: the data folder and
// the generation already on disk; the key comes as hex on the first line of standard input. After
// each flush it prints "wrote <generation>", so the test knows what must be on disk at least.

#include "base/clock.h"
#include "crash_document.h"
#include "store/store.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    std::string keyHex;
    std::getline(std::cin, keyHex);
    const auto key = tovanel::SymmetricKey::fromBytes(QByteArray::fromHex(QByteArray::fromStdString(keyHex)));
    if (!key)
        return 2;

    tovanel::Store store(arguments.at(1), *key, tovanel::Clock::system());
    std::printf("ready\n");
    std::fflush(stdout);
    for (int generation = arguments.at(2).toInt() + 1;; ++generation) {
        for (const QString& name : tovanel::crash::documentNames())
            store.saveEncoded(name, tovanel::crash::crashDocument(name, generation));
        store.flush();
        std::printf("wrote %d\n", generation);
        std::fflush(stdout);
    }
}
