/*
 * Turns a notice from the store into a menu panel. Update waits until the menu is up and the panel
 * is closed, takes a notice, writes the words from TextOf and opens the panel. TextOf only builds
 * a string, from translated pieces with English fallbacks and the player's stored values.
 */
#include "game/SaveNotice.h"

#include "core/MutilLanguage.h"
#include "core/PlayerPrefsUtil.h"
#include "game/GameMaster.h"
#include "platform/ui.h"

namespace ml {

std::string SaveNotice::TextOf(const StoreNotice& notice) {
  if (notice.kind == StoreNotice::Kind::InUse) {
    return MutilLanguage::getStringWithKey(
        "_save_in_use", StateCapText::None,
        "The game is already running in another window. This one cannot save: what you play "
        "here is lost when you quit.");
  }
  if (notice.kind == StoreNotice::Kind::NotSaving) {
    return MutilLanguage::getStringWithKey(
        "_save_not_saving", StateCapText::None,
        "Your progress cannot be saved right now. It is kept until you quit, and the game will "
        "try again next time.");
  }
  // Any kind other than the two above gets the damaged-file text, built in three parts: the
  // opening, what was kept, and the name of the old file.
  std::string text = MutilLanguage::getStringWithKey(
      "_save_damaged", StateCapText::None, "Your save file was damaged. A new one was started");
  if (notice.kept > 0) {
    // What the player recognises of what was kept: the level and the coins.
    const int level = PlayerPrefsUtil::Level;
    const int coins = PlayerPrefsUtil::CurrentCoinPlayer;
    // With 12 values kept, level 5 and 300 coins, the English text continues "(12): Level 5, 300
    // coins."
    text += MutilLanguage::getStringWithKey("_save_kept", StateCapText::None,
                                            " with every value that could be read (") +
            std::to_string(notice.kept) +
            "): " + MutilLanguage::getStringWithKey("_level", StateCapText::FirstCap, "Level ") +
            std::to_string(level) + ", " + std::to_string(coins) + " " +
            MutilLanguage::getStringWithKey("_save_coins", StateCapText::None, "coins") + ".";
  } else {
    text += MutilLanguage::getStringWithKey("_save_kept_none", StateCapText::None,
                                            "; nothing could be read from it.");
  }
  // Only the file name is shown, without its folder, on a line of its own.
  text += MutilLanguage::getStringWithKey("_save_aside", StateCapText::None,
                                          " The old file was kept as:") +
          "\n" + notice.setAside.filename().string() + ".";
  return text;
}

void SaveNotice::Update() {
  if (GameMaster::gameStates != GameStates::MENU) return;
  GameObject* p = panel.get();
  if (!p || p->activeSelf()) return;
  // The store is asked last, after the phase and panel checks, so a notice raised during a run or
  // while an earlier one is open is not taken before it can be shown.
  const std::optional<StoreNotice> notice = PlayerPrefs::Current().TakeNotice();
  if (!notice) return;
  if (GameObject* m = message.get())
    if (auto* t = m->GetComponent<Text>()) t->text = TextOf(*notice);
  p->SetActive(true);
}

}  // namespace ml
