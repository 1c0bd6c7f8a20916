/*
 * Assembles the text of the About box from version macros, and for Qt and libsodium also from what
 * the loaded library reports. The text is built anew on each call and nothing is kept between
 * calls. show() passes it to the shared information dialog.
 */
#include "desk/about.h"

#include "app/dialogs.h"

#include <QCoreApplication>
#include <QtWebSockets/qtwebsocketsversion.h>

#include <mysql.h>
#include <sodium.h>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace {

// Clang defines __GNUC__ too, so it is tested first; in the other order a Clang build would call
// itself GCC.
QString compiler() {
#if defined(__clang__)
    return u"Clang "_s + QString::fromLatin1(__clang_version__).trimmed();
#elif defined(__GNUC__)
    return u"GCC "_s + QString::fromLatin1(__VERSION__);
#else
    return u"알 수 없는 컴파일러"_s;
#endif
}

// The version compiled against and, where it differs, the one the program runs with: an
// administrator comparing with a library's security notice needs the second.
QString versions(const char* built, const char* running) {
    // Built "6.4.2" and running "6.4.3" give "6.4.2 (실행 중 6.4.3)"; equal strings are written once.
    const QString b = QString::fromLatin1(built);
    const QString r = QString::fromLatin1(running);
    return b == r ? b : u"%1 (실행 중 %2)"_s.arg(b, r);
}

} // namespace

namespace about {

QString text() {
    // Empty unless the application version was set before; the first line then carries the
    // placeholder words.
    const QString version = QCoreApplication::applicationVersion();
    QStringList lines;
    lines << u"Orbelin %1"_s.arg(version.isEmpty() ? u"(버전 정보 없음)"_s : version)
          << u"상담원의 휴대폰으로 전화를 걸고 받고 문자를 보내는 콜센터 상담 데스크"_s << QString()
          << u"빌드: %1, Qt %2"_s.arg(compiler(), QString::fromLatin1(QT_VERSION_STR)) << QString()
          << u"사용한 라이브러리와 라이선스:"_s
          << u"Qt %1 (Core, Gui, Widgets, Network, DBus, Multimedia): LGPL-3.0"_s.arg(
                 versions(QT_VERSION_STR, qVersion()))
          << u"Qt WebSockets %1: LGPL-3.0"_s.arg(QString::fromLatin1(QTWEBSOCKETS_VERSION_STR))
          << u"MariaDB Connector/C %1: LGPL-2.1"_s.arg(QString::fromLatin1(MARIADB_PACKAGE_VERSION))
          << u"libsodium %1: ISC"_s.arg(versions(SODIUM_VERSION_STRING, sodium_version_string()))
          << u"libxlsxwriter %1: BSD-2-Clause"_s.arg(QString::fromLatin1(LXW_VERSION)) << QString()
          << u"각 라이브러리의 라이선스 전문은 /usr/share/doc/<패키지>/copyright 에 있습니다."_s;
    // The empty strings in the list become blank lines between the blocks here.
    return lines.join(u'\n');
}

void show(QWidget* parent) {
    dialogs::information(parent, text());
}

} // namespace about
