/*
 * Pins the exact output forms of AppError. to_json_text writes code and message, adds detail only
 * when one is given, escapes quotes, newlines and backslashes, and leaves UTF-8 text as it is.
 * text() joins message and detail with " : ", and debug() prints a record-like form with None or
 * Some(...) for the detail.
 */
#include "app/app_error.h"

#include <gtest/gtest.h>

using namespace tovrelin;

TEST(AppError, JsonHasDetailOnlyWhenPresentAndKeepsUtf8)
{
    EXPECT_EQ(app_error("overlayPhaseInvalid", "Phase d’overlay inconnue.").to_json_text(),
        "{\"code\":\"overlayPhaseInvalid\",\"message\":\"Phase d’overlay inconnue.\"}");
    // An empty detail still counts as present, so it is written out as "".
    EXPECT_EQ(app_error_with_detail("fileNotFound", "Fichier introuvable", "").to_json_text(),
        "{\"code\":\"fileNotFound\",\"message\":\"Fichier introuvable\",\"detail\":\"\"}");
    EXPECT_EQ(app_error_with_detail("x", "a \"b\"\n", "c\\d").to_json_text(),
        "{\"code\":\"x\",\"message\":\"a \\\"b\\\"\\n\",\"detail\":\"c\\\\d\"}");
    // Without a detail the JSON object has two members, code and message, whatever the message's
    // characters.
    EXPECT_EQ(app_error("x", "é").to_json().size(), 2u);
}

TEST(AppError, TextAndDebugForms)
{
    AppError plain = errors::dictation_engine_unavailable();
    EXPECT_EQ(plain.text(), "Le moteur de dictée est indisponible.");
    EXPECT_EQ(plain.debug(), "AppError { code: \"dictationEngineUnavailable\", message: \"Le moteur de dictée est indisponible.\", detail: None }");

    AppError detailed = app_error_with_detail("dictationEngineUnavailable", "Le moteur de dictée est indisponible.", "x");
    EXPECT_EQ(detailed.text(), "Le moteur de dictée est indisponible. : x");
    EXPECT_EQ(app_error_with_detail("c", "m \"q\"", "a\nb").debug(), "AppError { code: \"c\", message: \"m \\\"q\\\"\", detail: Some(\"a\\nb\") }");
}

TEST(AppError, ShellRecordsUseTypographicApostrophes)
{
    // The escaped byte sequences fix the exact UTF-8 that the shell messages must carry.
    EXPECT_EQ(errors::insertion_target_unavailable().to_json_text(),
        "{\"code\":\"insertionTargetUnavailable\",\"message\":\"La cible d\xE2\x80\x99insertion est indisponible.\"}");
    EXPECT_EQ(errors::overlay_unavailable().message, "L\xE2\x80\x99overlay de dictée est indisponible.");
    EXPECT_EQ(unknown_error("texte").to_json_text(), "{\"code\":\"unknown\",\"message\":\"texte\"}");
}
