/*
 * Parses the desktop program's command line with QCommandLineParser. Parser holds the parser and
 * its options, built the same way for parsing and for the help text. ParseStartupOptions fills a
 * StartupOptions and reports problems in its error text rather than throwing. When parsing fails,
 * it also records whether any unknown option is one the window system takes for itself. The
 * remaining functions return fixed texts.
 */
#include "app/StartupOptions.h"

#include <QCommandLineParser>

#include "Product.h"

namespace {

constexpr int kHighestComNumber = 255;

// The window system's own options, as the application object takes them off the command line.
const QStringList kToolkitOptions{
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("display"),
    QStringLiteral("geometry"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
    QStringLiteral("reverse"),
    QStringLiteral("session"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("widgetcount"),
    QStringLiteral("nograb"),
    QStringLiteral("dograb"),
    QStringLiteral("sync"),
    QStringLiteral("name"),
    QStringLiteral("title"),
    QStringLiteral("visual"),
    QStringLiteral("fontengine"),
    QStringLiteral("dialogs"),
};

// The constructor body runs after every member is initialised, so it can add the options declared
// below it.
struct Parser {
    Parser() {
        // A single dash before a word makes it a long option, so "-platform" is read as the name
        // "platform" and can be matched against kToolkitOptions.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QStringLiteral(
            "Keeps the ID lists of a brake-testing accelerometer: reads and writes them over a\n"
            "serial port and keeps a copy of each instrument's lists in files."));
        parser.addOptions(
            {help, version, screenshot, showLists, connect, readFirstList, logActivity});
    }
    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Print these options and end.")};
    const QCommandLineOption version{QStringLiteral("version"),
                                     QStringLiteral("Print the version and end.")};
    const QCommandLineOption screenshot{
        QStringLiteral("screenshot"),
        QStringLiteral("Write a PNG picture of the window to <file> once it is drawn, print its "
                       "path and end."),
        QStringLiteral("file")};
    const QCommandLineOption showLists{
        QStringLiteral("show-lists"),
        QStringLiteral("Open the lists as if instrument <serial> had answered, without a "
                       "connection."),
        QStringLiteral("serial")};
    const QCommandLineOption connect{
        QStringLiteral("connect"),
        QStringLiteral("Once COM <n> (1 to 255) is listed, pick it and press Connect; with "
                       "--screenshot the picture waits for the instrument and its first list "
                       "(at most 60 s)."),
        QStringLiteral("n")};
    // Takes no value; it is only a flag.
    const QCommandLineOption readFirstList{
        QStringLiteral("read-first-list"),
        QStringLiteral("With --connect, press Read from Instrument on the first page once the "
                       "instrument has answered.")};
    const QCommandLineOption logActivity{
        QStringLiteral("log-activity"),
        QStringLiteral("Print each change of the activity line and of the instrument's serial "
                       "number to standard error.")};
};

}  // namespace

StartupOptions ParseStartupOptions(const QStringList& arguments) {
    Parser p;
    StartupOptions options;
    // Parsing fails on an unknown option or a missing value. Only the parser's error text is
    // returned.
    if (!p.parser.parse(arguments)) {
        options.error = p.parser.errorText();
        for (const QString& name : p.parser.unknownOptionNames())
            options.toolkitOptionSeen = options.toolkitOptionSeen || kToolkitOptions.contains(name);
        return options;
    }
    // Positional arguments are refused, and only the first one is named.
    if (!p.parser.positionalArguments().isEmpty()) {
        options.error = QStringLiteral("Unexpected argument '%1'.")
                            .arg(p.parser.positionalArguments().constFirst());
        return options;
    }
    options.help = p.parser.isSet(p.help);
    options.version = p.parser.isSet(p.version);
    // value() gives an empty string when the option is absent.
    options.screenshotPath = p.parser.value(p.screenshot);
    options.showListsSerial = p.parser.value(p.showLists);
    if (p.parser.isSet(p.connect)) {
        const QString value = p.parser.value(p.connect);
        bool number = false;
        // Base 10 only, so "0x10" and "9a" count as not a number.
        const int com = value.toInt(&number, 10);
        if (!number || com < 1 || com > kHighestComNumber)
            options.error =
                QStringLiteral("--connect needs a COM port number from 1 to %1, not \"%2\"")
                    .arg(kHighestComNumber)
                    .arg(value);
        else
            options.connectComNumber = com;
    }
    options.logActivity = p.parser.isSet(p.logActivity);
    options.readFirstList = p.parser.isSet(p.readFirstList);
    // This overwrites any --connect error, so when both fail, this is the message reported.
    if (options.readFirstList && !p.parser.isSet(p.connect))
        options.error = QStringLiteral("--read-first-list needs --connect");
    return options;
}

QString StartupHelp() {
    // The parser names the program by the path it was started with, or by a placeholder before
    // the application object exists.
    const QString text = Parser().parser.helpText();
    // Replaces the parser's first line, which holds the usage with the program name, and keeps
    // everything from the first line break on.
    return QStringLiteral("Usage: rostermate [options]") + text.mid(text.indexOf(u'\n'));
}

// ROSTERMATE_VERSION is a string literal joined to the text at compile time.
QString StartupVersion() {
    return QStringLiteral("rostermate " ROSTERMATE_VERSION);
}

// The short line to show after an argument error.
QString StartupUsage() {
    return QStringLiteral("Usage: rostermate [options]; \"rostermate --help\" lists them.");
}
