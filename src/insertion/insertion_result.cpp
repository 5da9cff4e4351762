#include "insertion/insertion_result.h"

namespace tovrelin::insertion {

std::string_view insertion_code_name(InsertionCode code)
{
    switch (code) {
    case InsertionCode::Inserted: return "inserted";
    case InsertionCode::Pasted: return "pasted";
    case InsertionCode::PasteUnconfirmed: return "pasteUnconfirmed";
    case InsertionCode::NoTarget: return "noTarget";
    case InsertionCode::TargetChanged: return "targetChanged";
    case InsertionCode::FocusLost: return "focusLost";
    case InsertionCode::SecureField: return "secureField";
    case InsertionCode::ClipboardNotPreserved: return "clipboardNotPreserved";
    case InsertionCode::ClipboardUnavailable: return "clipboardUnavailable";
    case InsertionCode::InsertionUnavailable: return "insertionUnavailable";
    }
    return "insertionUnavailable";
}

Json InsertionResult::to_json() const
{
    Json object = Json::object();
    object["code"] = std::string(insertion_code_name(code));
    object["target"] = target ? Json(*target) : Json(nullptr);
    object["processId"] = process_id ? Json(*process_id) : Json(nullptr);
    return object;
}

}
