// What Qt leaves of a command line: makes the application object with the arguments it is given
// and prints, one a line, those it did not take. The command-line test holds the program's own
// parting of Qt's options against Qt itself with it.

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    const QApplication app(argc, argv);
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        std::printf("%s\n", argument.toLocal8Bit().constData());
    return 0;
}
