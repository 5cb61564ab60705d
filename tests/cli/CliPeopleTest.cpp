// People and access groups through kestrovane-cli against kestrovane-devsim,
// on the database file and on a server: each device's list worked out from
// them, applied and pushed, a person removed everywhere, a site taken over
// from its devices' lists, and a membership file followed.
#include "CliRun.h"
#include "cardlist/RfKeyXml.h"
#include "support/StoreBackends.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <map>

namespace {

// CliPeople runs every test once per store backend, through KV_ON_EVERY_BACKEND at the end. Every
// command gets StoreArgs() in front of its own arguments.
class CliPeople : public BackendTest {
protected:
    ~CliPeople() override
    {
        m_devsim.terminate();
        m_devsim.waitForFinished(5000);
    }

    // The card list file of device number `device`; the simulator is configured with this same
    // path.
    QString CardsFile(int device) const
    {
        return dir.File(QStringLiteral("door%1.xml").arg(device));
    }

    // `count` simulated door phones "Door 1"... on 127.0.1.N, stored, their
    // lists the given keys (XML attributes of each card).
    void StartDevices(int count, const std::map<int, QStringList>& keys = {},
                      const QString& lastPassword = QStringLiteral("secret"))
    {
        // Each device gets an XML card list and a config line. For i = 3 this gives MAC
        // 0C1105000003 and IP 127.0.1.3. Each device is also added to the store through the
        // command line as "Door i". Only the last device gets lastPassword.
        QString config;
        for (int i = 1; i <= count; ++i) {
            QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeyData>\n";
            // Key IDs count from 1 within each device's file.
            int id = 0;
            const auto k = keys.find(i);
            for (const QString& key : k == keys.end() ? QStringList() : k->second)
                xml += "<Key ID=\"" + QByteArray::number(++id) + "\" " + key.toUtf8() +
                       " DoorWebRelay=\"1\" Tags=\"0\" Frequency=\"1\"/>\n";
            xml += "</KeyData>\n";
            QFile f(CardsFile(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(xml);
            const QString mac = QStringLiteral("0C11050000%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString ip = QStringLiteral("127.0.1.%1").arg(i);
            config += QStringLiteral("mac=%1 ip=%2 firmware=20.1.2 cards=%3 auth=basic user=admin "
                                     "password=%4\n")
                          .arg(mac, ip, CardsFile(i),
                               i == count ? lastPassword : QStringLiteral("secret"));
            Ok({"devices", "add", QStringLiteral("Door %1").arg(i), ip, mac});
        }
        QFile file(dir.File(QStringLiteral("devices.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(config.toUtf8());
        file.close();
        // The stored basic-auth login is admin/secret. A device given another lastPassword
        // therefore refuses the command line.
        const CliResult auth =
            Run({"settings", "auth", "--mode", "basic", "--user", "admin", "--password-stdin"},
                "secret\n");
        ASSERT_EQ(auth.exitCode, 0) << auth.err.toStdString();
        // The simulator starts only after every card file and the config are written. Its first
        // line must begin with "ready".
        m_devsim.start(QStringLiteral(KV_DEVSIM), {QStringLiteral("--config"), file.fileName()});
        ASSERT_TRUE(m_devsim.waitForReadyRead(10000))
            << m_devsim.readAllStandardError().toStdString();
        ASSERT_TRUE(m_devsim.readLine().startsWith("ready"));
    }

    // What the simulated device holds: code -> "name|doors|days|start-end".
    std::map<QString, QString> DeviceCards(int device) const
    {
        // The card list file is parsed back into a map. For each card, the seven day flags from
        // Mon to Sun become a string such as "1111100". The parsed list is freed before the map is
        // returned.
        std::map<QString, QString> cards;
        CardRecord* list = CRfKeyXml::ParseRfxmlFile(CardsFile(device).toUtf8().constData());
        for (const CardRecord* c = list; c; c = c->next) {
            QString days;
            for (int d : {c->Mon, c->Tue, c->Wed, c->Thur, c->Fri, c->Sat, c->Sun})
                days += QString::number(d);
            cards[c->Code] = QStringLiteral("%1|%2|%3|%4-%5")
                                 .arg(c->Name, c->DoorNumber, days, c->TimeStart, c->TimeEnd);
        }
        FreeCardList(list);
        return cards;
    }

    CliResult Run(const QStringList& args, const QByteArray& input = QByteArray())
    {
        // StoreArgs() comes first, so each command reaches the backend the test instance runs on.
        return RunCli(dir.Path(), StoreArgs() + args, input, 120000);
    }
    CliResult Ok(const QStringList& args)
    {
        // A failed exit code is recorded with EXPECT_EQ, not ASSERT_EQ, so the test goes on with
        // the result.
        const CliResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << "\n"
                                 << r.out.toStdString() << r.err.toStdString();
        return r;
    }
    QJsonDocument Json(const QStringList& args)
    {
        return RunCliJson(dir.Path(), StoreArgs() + args);
    }

    QProcess m_devsim;
};

// Monday to Friday as the seven day flags, Monday first.
const QString kWeekdays = QStringLiteral("1111100");

} // namespace

TEST_P(CliPeople, GroupsGiveEachDeviceItsListAndARemovedPersonLeavesEveryDevice)
{
    StartDevices(4);
    // A card entered by hand, which no person gives.
    Ok({"cards", "add", "Door 1", "Hand Entered", "HAND01", "--doors", "2", "--start", "10:00"});
    // Cleaning spells the day "Thu" and Staff spells it "Thur". Both give 1111100 in the lists
    // checked below.
    Ok({"groups", "add", "Cleaning", "--days", "Mon,Tue,Wed,Thu,Fri", "--start", "06:00", "--end",
        "09:00"});
    Ok({"groups", "add", "Staff", "--days", "Mon,Tue,Wed,Thur,Fri", "--start", "05:00", "--end",
        "18:00"});
    Ok({"groups", "add", "Weekend", "--days", "Sat,Sun", "--start", "10:00", "--end", "12:00"});
    // Cleaning gets doors 31 on Door 1, which appear as "13" in the pushed list. On Door 2 it
    // takes the door 1 that the pushed list shows.
    Ok({"groups", "devices", "add", "Cleaning", "Door 1", "--doors", "31"});
    Ok({"groups", "devices", "add", "Cleaning", "Door 2"});
    for (const char* d : {"Door 2", "Door 3", "Door 4"})
        Ok({"groups", "devices", "add", "Staff", d, "--doors",
            QString::fromLatin1(d) == u"Door 2" ? "2" : "1"});
    Ok({"groups", "devices", "add", "Weekend", "Door 2"});
    // Tom is entered with the code "a1", which the checks below show as A1.
    Ok({"persons", "add", "Tom Hale", "--code", "a1", "--code", "A2", "--note", "caretaker"});
    Ok({"persons", "add", "Ann Lee", "--code", "B1"});
    Ok({"persons", "add", "Bob Ray", "--code", "C1"});
    // A code belongs to one person only.
    const CliResult taken = Run({"persons", "cards", "add", "Ann Lee", "A1"});
    // Exit code 2 refuses a code already given to another person, and the error names its owner.
    EXPECT_EQ(taken.exitCode, 2);
    EXPECT_TRUE(taken.err.contains("the code A1 belongs to Tom Hale")) << taken.err.toStdString();
    Ok({"groups", "members", "add", "Cleaning", "Tom Hale", "Ann Lee", "Bob Ray"});
    // The lowercase "ann lee" still finds Ann Lee.
    Ok({"groups", "members", "add", "Staff", "ann lee"});
    Ok({"groups", "members", "add", "Weekend", "Bob Ray"});

    // The plan: Ann's windows on Door 2 nest (the wider holds, the doors
    // join); Bob's do not, named, and his card is left off Door 2.
    const QJsonObject plan = Json({"plan", "--all"}).object();
    // Door 1 adds A1, A2, B1 and C1 and counts HAND01 as not managed. On Door 2, Ann's Cleaning
    // window (06:00-09:00) lies inside Staff's (05:00-18:00), so Staff's times hold with doors 1
    // and 2. Bob's Cleaning and Weekend windows do not nest, so C1 is left off and three cards are
    // added.
    const QJsonArray devices = plan["devices"].toArray();
    ASSERT_EQ(devices.size(), 4);
    EXPECT_EQ(devices[0]["add"].toArray().size(), 4);
    EXPECT_EQ(devices[0]["notManaged"].toInt(), 1);
    EXPECT_EQ(devices[1]["add"].toArray().size(), 3);
    ASSERT_EQ(devices[1]["conflicts"].toArray().size(), 1);
    const QJsonValue conflict = devices[1]["conflicts"][0];
    EXPECT_EQ(conflict["person"].toString(), "Bob Ray");
    EXPECT_EQ(conflict["group"].toString(), "Cleaning");
    EXPECT_EQ(conflict["otherGroup"].toString(), "Weekend");
    const CliResult shown = Ok({"plan", "Door 2"});
    EXPECT_TRUE(shown.out.contains("conflict: Bob Ray on Door 2: the groups \"Cleaning\" and "
                                   "\"Weekend\""))
        << shown.out.toStdString();
    // Door 1's card file is still empty after the plan.
    EXPECT_EQ(DeviceCards(1), (std::map<QString, QString>{})) << "a plan sends nothing";

    const CliResult applied = Ok({"apply", "--all", "--push"});
    EXPECT_TRUE(applied.out.contains("4 devices: 4 done")) << applied.out.toStdString();
    // The Cleaning part of a device line: weekdays, 06:00-09:00.
    const QString cleaning = QStringLiteral("|%1|06:00-09:00").arg(kWeekdays);
    const std::map<QString, QString> door1 = {
        {"A1", "Tom Hale|13" + cleaning},
        {"A2", "Tom Hale|13" + cleaning},
        {"B1", "Ann Lee|13" + cleaning},
        {"C1", "Bob Ray|13" + cleaning},
        {"HAND01", "Hand Entered|2|1111111|10:00-23:59"},
    };
    // HAND01 keeps its doors, 2, and its start, 10:00. Its days become all seven and its end
    // 23:59.
    EXPECT_EQ(DeviceCards(1), door1);
    EXPECT_EQ(DeviceCards(2), (std::map<QString, QString>{
                                  {"A1", "Tom Hale|1" + cleaning},
                                  {"A2", "Tom Hale|1" + cleaning},
                                  {"B1", "Ann Lee|12|1111100|05:00-18:00"},
                              }));
    for (int d : {3, 4})
        EXPECT_EQ(DeviceCards(d),
                  (std::map<QString, QString>{{"B1", "Ann Lee|1|1111100|05:00-18:00"}}))
            << d;
    // Right after applying, the plan finds no card left to change.
    EXPECT_EQ(Json({"plan"})["cards"].toInt(), 0);

    // Ann leaves the staff: what the plan placed follows; the hand's card stays.
    Ok({"groups", "members", "remove", "Staff", "Ann Lee"});
    const QJsonObject less = Json({"plan", "Door 3", "Door 2"}).object();
    // devices[0] is Door 2, where B1 falls back to Cleaning only, and devices[1] is Door 3, where
    // B1 goes. The listing follows device order, not the order of the arguments.
    EXPECT_EQ(less["devices"][0]["change"].toArray().size(), 1);
    EXPECT_EQ(less["devices"][1]["remove"][0]["Code"].toString(), "B1");
    Ok({"apply", "--push"});
    EXPECT_EQ(DeviceCards(3), (std::map<QString, QString>{}));
    EXPECT_EQ(DeviceCards(2)["B1"], "Ann Lee|1" + cleaning);

    // Tom leaves: his codes off every device, pushed and read back.
    const CliResult removed = Ok({"persons", "remove", "Tom Hale", "--push"});
    // Tom's codes were only on Doors 1 and 2, hence "2 devices". The read-back looks at those same
    // two.
    EXPECT_TRUE(removed.out.contains("The codes A1 A2 were removed from 2 devices."))
        << removed.out.toStdString();
    EXPECT_TRUE(removed.out.contains("Read back: none of the 2 devices holds a code of Tom Hale."))
        << removed.out.toStdString();
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(DeviceCards(d).count("A1"), 0u) << d;
        EXPECT_EQ(DeviceCards(d).count("A2"), 0u) << d;
    }
    EXPECT_EQ(DeviceCards(1)["HAND01"], door1.at("HAND01"));
    // Bob's Cleaning and Weekend conflict on Door 2 stays in the plan.
    EXPECT_TRUE(Ok({"plan", "--all"}).out.contains("conflict: Bob Ray")) << "until resolved";

    // A person past their end is left out: their cards go with the next apply.
    Ok({"persons", "modify", "Bob Ray", "--until", "2001-01-01"});
    const QJsonObject ended = Json({"plan", "--all"}).object();
    // With an end date in the past, Bob is left out. Door 1 then removes C1, and his conflict is
    // gone as well.
    ASSERT_EQ(ended["devices"][0]["remove"].toArray().size(), 1);
    EXPECT_EQ(ended["devices"][0]["remove"][0]["Code"].toString(), "C1");
    EXPECT_EQ(ended["conflicts"].toInt(), 0);

    // Every change of the people and groups is in the history with its
    // user and operation.
    const QJsonArray history = Json({"history"}).array();
    std::map<QString, int> operations;
    for (const QJsonValue& line : history)
        if (line["kind"] == "person" || line["kind"] == "group") {
            ++operations[line["operation"].toString()];
            EXPECT_FALSE(line["user"].toString().isEmpty());
        }
    EXPECT_EQ(operations["persons add"], 3);
    EXPECT_EQ(operations["groups add"], 3);
    EXPECT_EQ(operations["groups members add"], 3);
    EXPECT_EQ(operations["persons remove"], 1);
    bool removal = false;
    for (const QJsonValue& line : history)
        if (line["kind"] == "person" && line["operation"] == "persons remove") {
            removal = true;
            // The removal line keeps the person's codes joined by ';' and the note, and has no
            // after.
            EXPECT_EQ(line["before"]["Codes"].toString(), "A1;A2");
            EXPECT_EQ(line["before"]["Note"].toString(), "caretaker");
            EXPECT_TRUE(line["after"].isNull());
        }
    EXPECT_TRUE(removal);
    // The history written by all these commands must still verify.
    Ok({"history", "verify"});
}

TEST_P(CliPeople, AdoptedSitePlansNoChangeAndAMembershipFileIsFollowedOnce)
{
    // The day attributes of the XML cards: weekdays only, or every day.
    const QString weekdays = QStringLiteral("Mon=\"1\" Tue=\"1\" Wed=\"1\" Thur=\"1\" Fri=\"1\" "
                                            "Sat=\"0\" Sun=\"0\"");
    const QString always = QStringLiteral("Mon=\"1\" Tue=\"1\" Wed=\"1\" Thur=\"1\" Fri=\"1\" "
                                          "Sat=\"1\" Sun=\"1\"");
    // Eva holds E1 and E2 on Door 1 (doors 12) and Door 2 (door 1). Max holds M1 on Door 1 and
    // Door 3. Kim holds K1 on Door 3 only.
    StartDevices(
        3,
        {{1,
          {"Name=\"Eva Berg\" Code=\"E1\" DoorNum=\"12\" TimeStart=\"07:00\" TimeEnd=\"19:00\" " +
               weekdays,
           "Name=\"Eva Berg\" Code=\"E2\" DoorNum=\"12\" TimeStart=\"07:00\" TimeEnd=\"19:00\" " +
               weekdays,
           "Name=\"Max Roe\" Code=\"M1\" DoorNum=\"1\" TimeStart=\"00:00\" TimeEnd=\"23:59\" " +
               always}},
         {2,
          {"Name=\"Eva Berg\" Code=\"E1\" DoorNum=\"1\" TimeStart=\"07:00\" TimeEnd=\"19:00\" " +
               weekdays,
           "Name=\"Eva Berg\" Code=\"E2\" DoorNum=\"1\" TimeStart=\"07:00\" TimeEnd=\"19:00\" " +
               weekdays}},
         {3,
          {"Name=\"Max Roe\" Code=\"M1\" DoorNum=\"3\" TimeStart=\"00:00\" TimeEnd=\"23:59\" " +
               always,
           "Name=\"Kim Day\" Code=\"K1\" DoorNum=\"1\" TimeStart=\"07:00\" TimeEnd=\"19:00\" " +
               weekdays}}});
    Ok({"pull", "--all"});

    const CliResult dry = Ok({"persons", "adopt", "--dry-run"});
    EXPECT_TRUE(dry.out.contains("person \"Eva Berg\": E1 E2")) << dry.out.toStdString();
    EXPECT_TRUE(Json({"persons", "list"}).array().isEmpty()) << "a dry run stores nothing";
    Ok({"persons", "adopt"});
    // Adoption creates Eva, Max and Kim, with both of Eva's codes on one person. Names are looked
    // up regardless of case.
    EXPECT_EQ(Json({"persons", "list"}).array().size(), 3);
    const QJsonObject eva = Json({"persons", "show", "EVA BERG"}).object();
    EXPECT_EQ(eva["codes"].toArray().size(), 2);
    const CliResult plan = Ok({"plan", "--all"});
    // The adopted people and groups reproduce each device's list, so both the plan and a second
    // adopt find nothing to change.
    EXPECT_TRUE(plan.out.endsWith("No change.\n")) << plan.out.toStdString();
    EXPECT_TRUE(Ok({"persons", "adopt"}).out.contains("No change."));

    // A membership file: Max leaves, Lena comes in Eva's group, Kim's code changes.
    const QString group = Json({"persons", "show", "Eva Berg"})["groups"][0].toString();
    ASSERT_FALSE(group.isEmpty());
    const auto write = [&](const QByteArray& text) {
        QFile f(dir.File(QStringLiteral("staff.csv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The file leaves out Max, gives Kim K2 in place of K1, and adds Lena with an Until date. The
    // group name is quoted, so any commas in it stay inside one field.
    const QByteArray file = "Name,Codes,Groups,Until\n"
                            "Eva Berg,E1;E2,\"" +
                            group.toUtf8() +
                            "\",\n"
                            "Kim Day,K2,\"" +
                            group.toUtf8() +
                            "\",\n"
                            "Lena Holm,L1,\"" +
                            group.toUtf8() + "\",2099-12-31\n";
    write(file);
    // One of three is a third, more than the 10 % allowed.
    const CliResult refused = Run({"persons", "sync", dir.File("staff.csv")});
    // Removing Max would drop 1 of 3 people, which is 33 %. That is over the default limit, so the
    // sync ends with exit code 2.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("it would remove 1 of 3 people")) << refused.err.toStdString();
    const CliResult diff =
        Ok({"persons", "sync", dir.File("staff.csv"), "--dry-run", "--max-removals", "1"});
    EXPECT_TRUE(diff.out.contains("- Max Roe\n")) << diff.out.toStdString();
    EXPECT_TRUE(diff.out.contains("+ Lena Holm: codes L1")) << diff.out.toStdString();
    EXPECT_TRUE(diff.out.contains("~ Kim Day: codes K2")) << diff.out.toStdString();
    Ok({"persons", "sync", dir.File("staff.csv"), "--max-removals", "40%"});
    // Syncing the same file again changes nothing.
    const CliResult again = Ok({"persons", "sync", dir.File("staff.csv")});
    EXPECT_TRUE(again.out.contains("No change.")) << again.out.toStdString();
    // A date-only Until becomes the end of that day, 23:59.
    EXPECT_EQ(Json({"persons", "show", "Lena Holm"})["until"].toString(), "2099-12-31T23:59");

    // The plan follows the people: Max's adopted cards go, Kim's new code comes.
    const QJsonObject after = Json({"plan", "--all"}).object();
    // Door 1 loses Max's M1. Door 3 loses both M1 and K1, the code Kim no longer has.
    EXPECT_EQ(after["devices"][0]["remove"][0]["Code"].toString(), "M1");
    EXPECT_EQ(after["devices"][2]["remove"].toArray().size(), 2) << "M1 and K1";

    // A file dropping 40 % of the people is refused under the default limit.
    Ok({"persons", "add", "Pia Lund"});
    Ok({"persons", "add", "Ola Dahl"});
    // After the sync there are three people. Pia and Ola make five, and the file lacks both: 2 of
    // 5 is 40 %. The sync is refused and all five people stay.
    const CliResult dropped = Run({"persons", "sync", dir.File("staff.csv")});
    EXPECT_EQ(dropped.exitCode, 2);
    EXPECT_TRUE(dropped.err.contains("it would remove 2 of 5 people")) << dropped.err.toStdString();
    EXPECT_EQ(Json({"persons", "list"}).array().size(), 5);
}

TEST_P(CliPeople, ARemovedPersonsCodeLeftOnADeviceFailsTheRemoval)
{
    // Door 2 refuses the stored password: it keeps the code.
    StartDevices(2, {}, QStringLiteral("other"));
    for (const char* door : {"Door 1", "Door 2"})
        Ok({"cards", "add", door, "Tom Hale", "T1"});
    // T1 is stored for both doors, but only Door 1 gets the push.
    Ok({"push", "Door 1"});
    Ok({"persons", "add", "Tom Hale", "--code", "T1"});
    const CliResult removed = Run({"persons", "remove", "Tom Hale", "--push"});
    // Exit code 3 marks the failed read-back. The error names only Door 2, with its IP and MAC,
    // yet the person is still removed.
    EXPECT_EQ(removed.exitCode, 3);
    EXPECT_TRUE(removed.err.contains("\"Door 2\" 127.0.1.2 0C1105000002 could not be read back"))
        << removed.err.toStdString();
    EXPECT_FALSE(removed.err.contains("Door 1")) << removed.err.toStdString();
    EXPECT_TRUE(Json({"persons", "list"}).array().isEmpty()) << "the person is gone all the same";
}

// Instantiates the CliPeople tests once for each store backend.
KV_ON_EVERY_BACKEND(CliPeople);
