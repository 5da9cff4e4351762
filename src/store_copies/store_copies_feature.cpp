/*
 * Registers purge_store_copies against the store folder read from the environment at construction.
 * It answers the list of names left undeleted, or passes on the purge error unchanged.
 */
#include "store_copies/store_copies_feature.h"

#include "store_copies/store_copies.h"

namespace tovrelin::store_copies {

StoreCopiesFeature::StoreCopiesFeature(FeatureEnvironment& environment, CommandRegistry& registry)
    : m_store_dir(environment.paths.store_dir)
{
    registry.set("purge_store_copies", [this](CommandContext&) -> CommandResult {
        auto kept = purge_library_copies(m_store_dir);
        if (!kept)
            return std::move(kept).error();
        return Json(std::move(kept).value());
    });
}

}
