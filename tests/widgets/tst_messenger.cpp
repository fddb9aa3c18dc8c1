/*
 * Exercises the message banner and the scrolling text line that its pages contain. A messenger
 * keeps its pages in a stack, an empty root page first and then one page per distinct text;
 * adding, rotating, deleting and clicking all change that stack, and the tests read it from
 * outside through findChild(). ScrollText is tested on its own by calling its timer slot by hand,
 * so that offsets can be counted tick by tick. main() runs both classes and joins their results.
 */
#include "resources/resources.h"
#include "widgets/messenger.h"
#include "widgets/scrolltext.h"

#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QtTest>

class TestMessenger : public QObject
{
    Q_OBJECT
private:
    static QStackedWidget* stackOf(messenger& m)
    {
        return m.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    }
    // An empty stack has no current widget, so a null page is accepted and gives a null text.
    static ScrollText* textOf(QWidget* page) { return page ? page->findChild<ScrollText*>() : nullptr; }
    // Gives an empty string both for an empty stack and for a page without a ScrollText, so
    // callers can compare it without checking first.
    static QString shown(messenger& m)
    {
        ScrollText* t = textOf(stackOf(m)->currentWidget());
        return t ? t->text() : QString();
    }

private slots:
    void initTestCase() { kvInitResources(); }

    void construction()
    {
        messenger m;
        QCOMPARE(m.objectName(), QStringLiteral("messenger"));
        QCOMPARE(stackOf(m)->count(), 0);
        // Rotation is on from construction, before there is any page to rotate.
        QVERIFY(m.isRotating());
        QCOMPARE(m.typeName(4), QStringLiteral("ficheTime"));
        // A number without a name gives an empty string.
        QCOMPARE(m.typeName(3), QString());

        QWidget parent;
        messenger named(&parent);
        // The default name set by the constructor must give way to one set later.
        named.setObjectName(QStringLiteral("banner"));
        QCOMPARE(named.objectName(), QStringLiteral("banner"));
    }

    void pageKinds_data()
    {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("typeName");
        QTest::newRow("information") << false << 2 << ":/Icon/icon/infoMini.png"
                                     << "QWidget{ color: white;}"
                                     << "maj";
        // The method called decides the colour, white for a message and orangered for a warning,
        // while the type decides the text's object name. Among these warnings type 4 has an icon
        // of its own; type 6 shows the general one.
        QTest::newRow("deadline warning") << true << 4 << ":/Icon/icon/temps_limite.png"
                                          << "QWidget{ color: orangered;}"
                                          << "ficheTime";
        QTest::newRow("other warning") << true << 6 << ":/Icon/icon/warning.png"
                                       << "QWidget{ color: orangered;}"
                                       << "transfertFiche";
    }

    void pageKinds()
    {
        QFETCH(bool, warning);
        QFETCH(int, type);
        QFETCH(QString, icon);
        QFETCH(QString, style);
        QFETCH(QString, typeName);
        messenger m;
        if (warning)
            m.addMessageWarning(QStringLiteral("Attention"), type);
        else
            m.addMessage(QStringLiteral("Mise à jour disponible"), type);

        QStackedWidget* stack = stackOf(m);
        // The first message also creates the root page, so one message makes two pages and
        // messages start at index 1.
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("root"));
        QCOMPARE(stack->widget(0)->size(), QSize(0, 0));
        QCOMPARE(stack->currentIndex(), 1);
        QWidget* page = stack->widget(1);
        QCOMPARE(page->layout()->count(), 2);
        auto* label = qobject_cast<QLabel*>(page->layout()->itemAt(0)->widget());
        QVERIFY(label);
        // The expected image goes through the same scaling as the banner's icon, so the two can be
        // compared pixel for pixel.
        const QImage expected = QPixmap(icon).scaled(25, 25, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
        // A missing resource would give a null image on both sides, and two null images compare
        // equal; this check keeps the next comparison meaningful.
        QVERIFY(!expected.isNull());
        QCOMPARE(label->pixmap()->toImage(), expected);
        ScrollText* text = textOf(page);
        QCOMPARE(text->objectName(), typeName);
        QCOMPARE(text->styleSheet(), style);
    }

    void sameTextReusesPage()
    {
        messenger m;
        m.addMessage(QStringLiteral("un"), 2);
        m.addMessage(QStringLiteral("deux"), 2);
        QCOMPARE(shown(m), QStringLiteral("deux"));
        // Pages are looked up by text alone. The second "un" brings the first page back to the
        // front, but its type and colour are not updated.
        m.addMessageWarning(QStringLiteral("un"), 4); // other type and kind: first page kept as it was
        QStackedWidget* stack = stackOf(m);
        QCOMPARE(stack->count(), 3);
        QCOMPARE(shown(m), QStringLiteral("un"));
        QCOMPARE(textOf(stack->currentWidget())->objectName(), QStringLiteral("maj"));
        QCOMPARE(textOf(stack->currentWidget())->styleSheet(), QStringLiteral("QWidget{ color: white;}"));
    }

    void fiftyPagesAtMost()
    {
        messenger m;
        for (int i = 0; i < 50; ++i)
            m.addMessage(QStringLiteral("message %1").arg(i), 2);
        QStackedWidget* stack = stackOf(m);
        // The limit counts messages, not pages: 50 messages plus the root page make 51.
        QCOMPARE(stack->count(), 51);
        m.addMessage(QStringLiteral("de trop"), 2);
        QCOMPARE(stack->count(), 51);
        QCOMPARE(shown(m), QStringLiteral("message 49"));
        // At the limit the call is dropped before the search for an existing page, so even a known
        // text is not brought forward.
        m.addMessage(QStringLiteral("message 3"), 2); // repeated: dropped as well
        QCOMPARE(shown(m), QStringLiteral("message 49"));
    }

    void rotationSkipsRoot()
    {
        messenger m;
        m.messageSwitcher(); // nothing to rotate
        m.addMessage(QStringLiteral("seul"), 2);
        // With a single message the rotation must come back to that message instead of showing the
        // empty root page.
        m.messageSwitcher();
        QCOMPARE(shown(m), QStringLiteral("seul"));

        m.addMessage(QStringLiteral("deux"), 2);
        m.addMessage(QStringLiteral("trois"), 2);
        QStringList order;
        for (int i = 0; i < 4; ++i) {
            m.messageSwitcher();
            order.append(shown(m));
        }
        // The newest message, "trois", was showing, so the first step goes round to "seul",
        // passing over the root page at index 0.
        QCOMPARE(order, (QStringList { "seul", "deux", "trois", "seul" }));
    }

    void deleteByType()
    {
        messenger m;
        m.addMessageWarning(QStringLiteral("délai 1"), 4);
        m.addMessage(QStringLiteral("mise à jour"), 2);
        m.addMessageWarning(QStringLiteral("délai 2"), 4);
        m.addMessageWarning(QStringLiteral("transfert"), 6);
        m.deleteMessagesType(4);
        QStackedWidget* stack = stackOf(m);
        // Five pages less the two of type 4 leave the root and two messages, which keep their
        // order and move up to indexes 1 and 2.
        QCOMPARE(stack->count(), 3);
        QCOMPARE(textOf(stack->widget(1))->text(), QStringLiteral("mise à jour"));
        QCOMPARE(textOf(stack->widget(2))->text(), QStringLiteral("transfert"));

        m.addMessageWarning(QStringLiteral("délai 3"), 4);
        QCOMPARE(stack->count(), 4);
        QCOMPARE(shown(m), QStringLiteral("délai 3"));

        m.deleteMessages();
        // deleteMessages() removes the root page too, so the stack is really empty; the next
        // message has to create the root again, hence a count of 2 below.
        QCOMPARE(stack->count(), 0);
        m.addMessage(QStringLiteral("nouveau"), 2);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("root"));
    }

    void deleteByText()
    {
        messenger m;
        m.addMessageWarning(QStringLiteral("refusé"), 2);
        m.addMessage(QStringLiteral("mise à jour"), 2);
        m.addMessageWarning(QStringLiteral("délai"), 4);
        QStackedWidget* stack = stackOf(m);

        // Another text, or the same text in another case, takes nothing.
        m.deleteMessage(QStringLiteral("Refusé"));
        m.deleteMessage(QString());
        // Still the root page and three messages: the match is exact, and an empty text matches no
        // page.
        QCOMPARE(stack->count(), 4);

        // Whatever its type, only the page with that text goes; the one shown stays shown.
        m.deleteMessage(QStringLiteral("refusé"));
        QCOMPARE(stack->count(), 3);
        QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("root"));
        QCOMPARE(textOf(stack->widget(1))->text(), QStringLiteral("mise à jour"));
        QCOMPARE(shown(m), QStringLiteral("délai"));

        // The last notice withdrawn, the banner shows the empty root page.
        m.deleteMessage(QStringLiteral("mise à jour"));
        m.deleteMessage(QStringLiteral("délai"));
        // Unlike deleteMessages(), withdrawing messages one by one leaves the root page, so the
        // next message adds one page and not two.
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->currentIndex(), 0);
        m.addMessage(QStringLiteral("nouveau"), 2);
        QCOMPARE(stack->count(), 2);
        QCOMPARE(shown(m), QStringLiteral("nouveau"));
    }

    void clicks()
    {
        messenger m;
        m.resize(643, 16);
        QStackedWidget* stack = stackOf(m);

        m.addMessage(QStringLiteral("un"), 2);
        // A click without a position goes to the middle of the widget. Only the left button
        // dismisses a message.
        QTest::mouseClick(&m, Qt::RightButton);
        QCOMPARE(stack->count(), 2);
        QTest::mouseClick(&m, Qt::LeftButton);
        // Dismissing the last message clears the root page as well, as deleteMessages() does.
        QCOMPARE(stack->count(), 0);

        m.addMessage(QStringLiteral("un"), 2);
        m.addMessage(QStringLiteral("deux"), 2);
        m.addMessage(QStringLiteral("trois"), 2);
        m.messageSwitcher(); // shows "un"
        QWidget* dismissed = stack->currentWidget();
        QTest::mouseClick(&m, Qt::LeftButton);
        QCOMPARE(stack->count(), 3);
        // The banner goes to the last message, "trois", and not to "deux", which followed the
        // dismissed one.
        QCOMPARE(shown(m), QStringLiteral("trois"));
        QVERIFY(stack->indexOf(dismissed) < 0);
        // The dismissed page is out of the stack but still owned by the banner, so the pointer
        // stays valid and the page can be examined here.
        QVERIFY(dismissed->isAncestorOf(textOf(dismissed)));
        QVERIFY(m.isAncestorOf(dismissed)); // hidden, not deleted
    }
};

// Checks the line of text that stands still when it fits and scrolls in a loop when it does not.
// The loop is the text followed by a separator, and the offset is the position within it; a
// negative offset is the pause before the movement starts. The fading of the two edges is checked
// on the mask itself.
class TestScrollText : public QObject
{
    Q_OBJECT
private slots:
    void construction()
    {
        ScrollText t;
        QCOMPARE(t.separator(), QStringLiteral("   ---   "));
        QCOMPARE(t.text(), QString());
        QCOMPARE(t.height(), t.fontMetrics().height());
        // Integer division: a font 16 px high gives a margin of 5.
        QCOMPARE(t.margin(), t.fontMetrics().height() / 3);
        QCOMPARE(t.offset(), 0);
        QCOMPARE(t.tickInterval(), 50);
        QCOMPARE(t.property("separator").toString(), QStringLiteral("   ---   "));
    }

    void shortTextStandsStill()
    {
        ScrollText t;
        t.resize(400, t.height());
        t.setText(QStringLiteral("court"));
        QVERIFY(!t.isScrolling());
        // A text that fits runs no timer, so an idle banner costs no repaints.
        QVERIFY(!t.isTicking());
        QCOMPARE(t.drawnText(), QStringLiteral("court"));
        // No separator is added when nothing scrolls, so the cycle is just as wide as the text.
        QCOMPARE(t.cycle().width(), t.fontMetrics().horizontalAdvance(QStringLiteral("court")));
        t.grab(); // paints without the marquee path
    }

    void longTextScrolls()
    {
        ScrollText t;
        t.show(); // resize events reach shown widgets only
        t.resize(120, t.height());
        const QString text = QStringLiteral("Une mise à jour du logiciel est disponible, cliquez ici");
        t.setText(text);
        QVERIFY(t.isScrolling());
        QVERIFY(t.isTicking());
        QCOMPARE(t.drawnText(), text + QStringLiteral("   ---   "));
        const int cycle = t.fontMetrics().horizontalAdvance(text + QStringLiteral("   ---   "));
        QCOMPARE(t.cycle().width(), cycle);
        // The pause is built into the offset: -64 rises by 2 per tick and reaches 0 after 32
        // ticks.
        QCOMPARE(t.offset(), -64);

        // 32 ticks still, then 2 px per tick, wrapping at the cycle.
        for (int i = 0; i < 32; ++i)
            QMetaObject::invokeMethod(&t, "timer_timeout");
        QCOMPARE(t.offset(), 0);
        QMetaObject::invokeMethod(&t, "timer_timeout");
        QCOMPARE(t.offset(), 2);
        // Starts at 1 because the tick that brought the offset to 2 already belongs to this turn.
        // No events run inside the loop, so the widget's own timer adds no ticks to the count.
        int ticks = 1;
        // The upper bound ends the loop with a failed comparison if the offset steps over 0 for
        // good.
        while (t.offset() != 0 && ticks < 100000) {
            QMetaObject::invokeMethod(&t, "timer_timeout");
            ++ticks;
        }
        // With an even cycle of 8 the offsets are 2, 4, 6, 0: four ticks. With an odd one of 7
        // they are 2, 4, 6, 1, 3, 5, 0: seven ticks.
        QCOMPARE(ticks, cycle % 2 ? cycle : cycle / 2); // an odd cycle takes two turns to meet 0
        t.grab();

        // Widening past the text stops it; narrowing again restarts the pause.
        t.resize(t.fontMetrics().horizontalAdvance(text) + t.margin() + 10, t.height());
        QVERIFY(!t.isScrolling());
        QVERIFY(!t.isTicking());
        t.resize(120, t.height());
        QVERIFY(t.isScrolling());
        QCOMPARE(t.offset(), -64);
    }

    void emptyCycleNeverDividesByZero()
    {
        ScrollText t;
        // No text and no separator make a cycle of width 0, which leaves nothing to wrap the
        // offset at. A tick must then leave it at 0.
        t.setSeparator(QString());
        t.resize(0, t.height());
        QMetaObject::invokeMethod(&t, "timer_timeout");
        QCOMPARE(t.offset(), 0);
    }

    void fadeMask()
    {
        ScrollText t;
        t.show();
        t.resize(200, t.height());
        const QImage& mask = t.edgeMask();
        QCOMPARE(mask.size(), QSize(200, t.height()));
        QCOMPARE(mask.format(), QImage::Format_ARGB32_Premultiplied);
        // The top and bottom rows are both read, since the fade must depend on x alone.
        for (int y : { 0, t.height() - 1 }) {
            // The ramp covers 15 pixels at each edge, from 16 up to 240, which fits a step of 16
            // per pixel; from the 16th pixel on the mask is opaque. The right edge mirrors the
            // left: 199 matches 0 and 185 matches 14.
            QCOMPARE(qAlpha(mask.pixel(0, y)), 16);
            QCOMPARE(qAlpha(mask.pixel(14, y)), 240);
            QCOMPARE(qAlpha(mask.pixel(15, y)), 255);
            QCOMPARE(qAlpha(mask.pixel(184, y)), 255);
            QCOMPARE(qAlpha(mask.pixel(185, y)), 240);
            QCOMPARE(qAlpha(mask.pixel(199, y)), 16);
        }

        // A narrow widget gets no fade at all: at 63 px every pixel is opaque, so the two ramps do
        // not eat up the little text there is. The mask is fetched again because the resize
        // changed it.
        t.resize(63, t.height());
        for (int x = 0; x < 63; ++x)
            QCOMPARE(qAlpha(t.edgeMask().pixel(x, 0)), 255);
    }
};

// QTEST_MAIN runs a single class, so two classes need a main() of their own. The QApplication must
// exist before any widget is created.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestMessenger messengerTests;
    TestScrollText scrollTests;
    int status = QTest::qExec(&messengerTests, argc, argv);
    // qExec() returns 0 when all went well, so OR-ing keeps a failure of either class: 0 | 2 = 2.
    // The second class runs even when the first has failed.
    status |= QTest::qExec(&scrollTests, argc, argv);
    return status;
}

#include "tst_messenger.moc"
