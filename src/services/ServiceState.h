#pragma once
// The service layer as the headless driver sees it, and its scene object.
//   AddServiceComponents   the service objects that live for the whole run, on one object
//   ServiceStateFields     "country", "language", "adsConfig": member names with JSON values
//   DeliverRemoteDocument  a remote configuration document, as the service would deliver it
#include <string>
#include <utility>
#include <vector>

namespace ml {

class GameObject;

/// Adds the dispatcher and the service objects to `services` (an object that lives for the
/// whole run) and starts the ad settings from the store.
void AddServiceComponents(GameObject& services);

/// The service members of the driver's state, in order, each as (name, raw JSON value).
std::vector<std::pair<std::string, std::string>> ServiceStateFields();

/// Hands `document` to the remote-configuration handling; its values apply on the next frame.
/// False with `error` set when there is no service object or the document cannot be read.
bool DeliverRemoteDocument(const std::string& document, std::string& error);

}  // namespace ml
