// Forms of a page document: controls, their state and submission.
#include "frontend/WebPage.h"

#include "app/App.h"
#include "pages/camp/PageQuery.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>

using nlohmann::json;

namespace {

// Grows the std::string behind an ImGui text input.
int growText(ImGuiInputTextCallbackData* data) {
    // ImGui asks for room for BufTextLen bytes. Resizing may move the string's storage, so Buf
    // must be set to the new address, or ImGui would go on writing to the old one.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// The buffer size is the capacity plus one for the closing zero. The callback gets the string's
// address, so the string must stay in place during the call.
bool inputText(const char* label, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
    flags |= ImGuiInputTextFlags_CallbackResize;
    return ImGui::InputTextWithHint(label, hint, text.data(), text.capacity() + 1, flags, growText, &text);
}

// A field's value from the server, cut (at a character) where no player would type on.
std::string fieldValue(std::string value) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If the limit falls on the second byte
    // of a two-byte character, n steps back once and the whole character is left out.
    if (value.size() > kMaxShownTextBytes) {
        size_t n = kMaxShownTextBytes;
        while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
        value.resize(n);
    }
    return value;
}

bool inputMultiline(const char* label, std::string& text, ImVec2 size) {
    return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size, ImGuiInputTextFlags_CallbackResize,
                                     growText, &text);
}

}  // namespace

// Drawing the children fills the form record, which lives for this call only. Submission waits
// until all of them are drawn, so controls placed after the pressed button are sent too.
void WebPage::drawForm(const json& node, float width) {
    FormContext form{node, std::to_string(ImGui::GetID("##form")), {}, {}, {}, {}, {}, false, {}, {}};
    formStack.push_back(&form);
    ImGui::BeginGroup();
    drawChildren(nodeMember(node, "c"), width);
    ImGui::EndGroup();
    // The stack holds a pointer to the local record, so it must be popped before this method
    // returns.
    formStack.pop_back();
    if (form.submitRequested && !request.has_value()) submitForm(form);
}

// Control state lives in maps that outlast the frame. The node's own value only seeds an entry
// when the control is first drawn; after that the player's input wins until navigate clears the
// maps.
void WebPage::drawInput(const json& node, float width) {
    const float s = uiScale();
    const std::string type = nodeText(node, "type");
    const std::string name = nodeText(node, "name");
    const bool disabled = nodeFlag(node, "dis");
    FormContext* form = formStack.empty() ? nullptr : formStack.back();
    if (disabled) ImGui::BeginDisabled();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF050812);
    ImGui::PushStyleColor(ImGuiCol_Border, 0xFF1A5E7A);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, s);
    const ImGuiID id = ImGui::GetID(("##in-" + name).c_str());
    if (type == "checkbox") {
        auto it = checkStates.find(id);
        if (it == checkStates.end()) it = checkStates.emplace(id, nodeFlag(node, "chk")).first;
        ImGui::Checkbox(("##" + name).c_str(), &it->second);
        // A control without a name is shown and can be used, but is not sent.
        if (form && !name.empty()) form->checkBoxes.push_back({id, nodeText(node, "v"), name});
    } else if (type == "radio") {
        const std::string value = nodeText(node, "v");
        // Radio buttons share one entry per form and name instead of one per widget, so choosing
        // one releases the others. Groups with the same name in different forms stay apart.
        const std::string key = (form ? form->formId : std::string()) + "|" + name;
        auto it = radioChoices.find(key);
        // The first button marked as checked sets the group's choice; later marks find an entry
        // and change nothing.
        if (it == radioChoices.end() && nodeFlag(node, "chk")) it = radioChoices.emplace(key, value).first;
        const bool active = it != radioChoices.end() && it->second == value;
        if (ImGui::RadioButton(("##" + name + value).c_str(), active)) radioChoices[key] = value;
        // The name is recorded once per group, otherwise the choice would be sent once for each
        // button.
        if (form && std::find(form->radioNames.begin(), form->radioNames.end(), name) == form->radioNames.end())
            form->radioNames.push_back(name);
    } else {
        auto it = inputTexts.find(id);
        if (it == inputTexts.end()) it = inputTexts.emplace(id, fieldValue(nodeText(node, "v"))).first;
        if (type == "textarea") {
            inputMultiline("##ta", it->second, ImVec2(width, 80.0f * s));
        } else {
            // Number fields are 90 units wide and other fields 220, but neither is wider than the
            // space given.
            ImGui::SetNextItemWidth(std::min((type == "number" ? 90.0f : 220.0f) * s, width));
            ImGuiInputTextFlags flags = 0;
            // This filters characters and does not check the number: "1-2" can still be typed and
            // sent.
            if (type == "number") flags |= ImGuiInputTextFlags_CharsDecimal;
            if (type == "password") flags |= ImGuiInputTextFlags_Password;
            inputText("##in", shownText(nodeText(node, "ph"), 256).c_str(), it->second, flags);
        }
        if (form && !name.empty()) form->textInputs.emplace_back(name, id);
    }
    // The pops must match the one style variable and two colours pushed above.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    if (disabled) ImGui::EndDisabled();
}

void WebPage::drawSelect(const json& node, float width) {
    const float s = uiScale();
    const json& options = nodeMember(node, "o");
    // A list without options draws nothing and adds no field to the form.
    if (!options.is_array() || options.empty()) return;
    const int count = static_cast<int>(options.size());
    const ImGuiID id = ImGui::GetID("##sel");
    auto it = selectIndices.find(id);
    if (it == selectIndices.end()) {
        int initial = 0;
        for (int i = 0; i < count; ++i)
            if (nodeFlag(options[static_cast<size_t>(i)], "sel")) initial = i;
        // If several options are marked as selected, the last one wins; if none is, the first
        // option is taken.
        it = selectIndices.emplace(id, initial).first;
    }
    it->second = std::clamp(it->second, 0, count - 1);
    ImGui::SetNextItemWidth(std::min(220.0f * s, width));
    const std::string preview = shownText(nodeText(options[static_cast<size_t>(it->second)], "l"), 1024);
    if (ImGui::BeginCombo("##combo", preview.c_str())) {
        for (int i = 0; i < count; ++i) {
            // The index keeps options with the same label apart, since ImGui builds its IDs from
            // labels.
            ImGui::PushID(i);
            if (ImGui::Selectable(shownText(nodeText(options[static_cast<size_t>(i)], "l"), 1024).c_str(), i == it->second))
                it->second = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (!formStack.empty()) {
        FormContext& form = *formStack.back();
        form.selects.emplace_back(nodeText(node, "name"), id);
        // The values are gathered in option order, so the stored index picks the value that
        // belongs to the shown label. The form record is new in each frame, so the list starts
        // empty.
        std::vector<std::string>& values = form.selectValues[id];
        for (const json& option : options) values.push_back(nodeText(option, "v"));
    }
}

void WebPage::drawButton(const json& node) {
    const float s = uiScale();
    const std::string label = shownText(nodeText(node, "label"));
    FormContext* form = formStack.empty() ? nullptr : formStack.back();
    const bool submits = nodeFlag(node, "sub") && form != nullptr;
    // Only one request may run, so every submit button is disabled until the reply is taken.
    const bool enabled = !nodeFlag(node, "dis") && submits && !request.has_value();
    pushFont(uiFonts().bold);
    const ImVec2 size(textWidth(label) + 20.0f * s, ImGui::GetFontSize() + 10.0f * s);
    popFont();
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = gradientButton(label.c_str(), size);
    if (!enabled) ImGui::EndDisabled();
    // A button that cannot submit is always disabled, and ImGui reports no hover on disabled items
    // without this flag.
    if (!submits && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Diese Funktion läuft im Browser über JavaScript und folgt im nativen Client.");
    if (clicked && submits && enabled) {
        // Only marks the form; drawForm sends it later. Only the pressed button's name and value
        // are kept, so the server can tell several buttons apart.
        form->submitRequested = true;
        form->submitName = nodeText(node, "name");
        form->submitValue = nodeText(node, "v");
    }
}

// Collects hidden fields, texts, check boxes, radio choices, selects and the pressed button, in
// that order. Fields with equal names are all kept. A POST starts at once, while a GET becomes a
// navigation target.
void WebPage::submitForm(const FormContext& form) {
    FormFields fields;
    const json& hidden = nodeMember(form.node, "hid");
    if (hidden.is_object()) {
        // nlohmann's object keeps its members sorted by name.
        for (auto it = hidden.begin(); it != hidden.end(); ++it)
            fields.emplace_back(it.key(), it->is_string() ? it->get<std::string>() : it->dump());
    }
    for (const auto& [name, id] : form.textInputs) {
        auto it = inputTexts.find(id);
        fields.emplace_back(name, it == inputTexts.end() ? std::string() : it->second);
    }
    for (const FormContext::CheckBox& box : form.checkBoxes) {
        auto it = checkStates.find(box.id);
        // As in HTML, an unchecked box sends nothing and a checked one without a value sends "on".
        if (it != checkStates.end() && it->second) fields.emplace_back(box.name, box.value.empty() ? "on" : box.value);
    }
    for (const std::string& name : form.radioNames) {
        auto it = radioChoices.find(form.formId + "|" + name);
        // A group in which nothing was chosen adds no field.
        if (it != radioChoices.end()) fields.emplace_back(name, it->second);
    }
    for (const auto& [name, id] : form.selects) {
        auto values = form.selectValues.find(id);
        if (values == form.selectValues.end() || values->second.empty()) continue;
        auto index = selectIndices.find(id);
        const int last = static_cast<int>(values->second.size()) - 1;
        // The index is held within the values gathered in this frame: with three values, a stored
        // 5 becomes 2.
        const int chosen = index == selectIndices.end() ? 0 : std::clamp(index->second, 0, last);
        fields.emplace_back(name, values->second[static_cast<size_t>(chosen)]);
    }
    if (!form.submitName.empty()) fields.emplace_back(form.submitName, form.submitValue);

    // The form's own query is used when the member exists, otherwise that of the page on show.
    const std::string q = form.node.contains("q") ? nodeText(form.node, "q") : query;
    // Only the exact lower-case "post" sends a POST; other or missing methods are treated as GET.
    if (nodeText(form.node, "m") == "post") {
        message.clear();
        // Passed on with the reply, so that a successful one sets dataChanged.
        requestIsPost = true;
        request = Http::postFormAsync(app.config.api_base + "client/page.php?" + q, fields);
        return;
    }
    // This still runs inside the walk over the document, and form.node refers into it. Navigating
    // here would destroy nodes in use, so draw follows the target afterwards.
    pendingTarget = formGetTarget(q, fields);
}
