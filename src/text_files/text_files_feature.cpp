#include "text_files/text_files_feature.h"

#include <exception>

namespace tovrelin::text_files {

namespace {

// A body that throws answers "unknown" with the command's own sentence, not
// the dispatcher's generic one.
template<typename Body>
CommandResult answer_failed_task(std::string_view sentence, Body&& body)
{
    try {
        return body();
    } catch (std::exception const& error) {
        return unknown_error(std::string(sentence) + error.what());
    } catch (...) {
        return unknown_error(std::string(sentence) + "erreur inconnue");
    }
}

}

TextFilesFeature::TextFilesFeature(CommandRegistry& registry)
{
    // Both on the blocking pool (the command table places them there).
    registry.set("read_text_file", [](CommandContext& context) -> CommandResult {
        return answer_failed_task("La lecture a échoué : ", [&]() -> CommandResult {
            auto text = read_text_file_blocking(context.args.text("path"));
            if (!text)
                return std::move(text).error();
            return Json(std::move(text).value());
        });
    });
    registry.set("write_text_file", [](CommandContext& context) -> CommandResult {
        return answer_failed_task("L’enregistrement a échoué : ", [&]() -> CommandResult {
            if (auto written = write_text_file_atomic(context.args.text("path"), context.args.text("contents")); !written)
                return std::move(written).error();
            return Json(nullptr);
        });
    });
}

}
