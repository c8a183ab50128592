#include <gtest/gtest.h>

#include <vector>

#include "SettingsFiles.h"
#include "settings/CheckCommand.h"

using kervo::runCheckCommand;
using kervo::test::head;
using kervo::test::SettingsFolder;

namespace {

using Lines = std::vector<const char*>;

struct CheckCase {
    const char* name;
    std::optional<QByteArray> kervo;
    QByteArray servers;
    int status;
    Lines out;
    const char* errStart;  // "": nothing on err
};

TEST(CheckCommand, settings_printWhatLoadsOrTheErrorAndNeverThePassword) {
    const CheckCase cases[] = {
        {"good",
         head({{1, "img\\back.png"}, {2, "img\\missing.png"}, {6, " pop"}}) +
             "007,\"007\",\"x\",\"①, 改ざん\"\r\n",
         "\"Server A\",\"console.exe A\"\r\n01,\r\n",
         0,
         {"line 1, background picture: \"img\\back.png\" (loads, 40 x 30 px)",
          "line 2, alarm background picture: \"img\\missing.png\" (does not load:",
          "line 3, dial picture: (none)", "Mail server: \" pop\"\n", "Mail password: (set)\n",
          "rule 1: tag 7, first pattern \"007\", second pattern \"x\", message \"①, 改ざん\"",
          "dial 0: caption \"Server A\", command \"console.exe A\"",
          "dial 1: caption \"1\", command (none)"},
         // a picture only the alarm needs is a warning, not a failure
         "warning: kervo.ini, line 2: "},
        {"emptyPassword", head({{8, ""}}), "", 0, {"Mail password: (empty)\n", "Servers: 0\n"}, ""},
        {"passwordInServerLine", head({{6, "pop3s://watch:hunter2@pop.example.com"}, {8, "other"}}),
         "", 0, Lines{"Mail server: \"pop3s://*****@pop.example.com\"\n"}, ""},
        {"ruleCutShort", head() + "R1,a\r\n", "", 1, {}, "error: kervo.ini, line 9: rule record 1"},
        {"missingFiles", std::nullopt, "", 1, {}, "error: kervo.ini: cannot open"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFolder folder;
        folder.writePictures();
        folder.writeBoth(c.kervo, c.kervo ? std::optional(c.servers) : std::nullopt);
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        EXPECT_EQ(runCheckCommand(folder.dir(), outStream, errStream), c.status);
        EXPECT_FALSE(out.contains(u"hunter2") || err.contains(u"hunter2"));
        EXPECT_EQ(out.isEmpty(), c.status != 0) << out.toStdString();
        for (const char* expected : c.out) {
            EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << out.toStdString();
        }
        EXPECT_TRUE(*c.errStart ? err.startsWith(QString::fromUtf8(c.errStart)) : err.isEmpty())
            << err.toStdString();
    }
}

}  // namespace
