// The about box, opened by clicking the version label.
#include "platform/services.h"
#include "ui/main/form1.h"

namespace {
constexpr char authorContact[] = QUARNEL_AUTHOR_CONTACT;
}

void Form1::showAboutBox() {
    // The contact is compiled in and decoded as UTF-8. The runs of 30 and 35 spaces push the two
    // closing lines to the right, as the text carries no alignment.
    const QString text = QStringLiteral("如果您发现本程序的BUG或者想找作者聊聊，请加QQ：") +
                         QString::fromUtf8(authorContact) + QStringLiteral("\r\n") +
                         QString(30, u' ') + QStringLiteral("来自一位热爱编程的高中生") +
                         QStringLiteral("\r\n") + QString(35, u' ') + QStringLiteral("Velmora");
    platform::dialogs().message(text, QStringLiteral("关于作者"), platform::Buttons::Ok);
}
