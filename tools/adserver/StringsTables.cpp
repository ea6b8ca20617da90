/*
 * Holds one fixed table of interface texts, where each row is an English key with its German,
 * French and Spanish texts. It renders that table per language as a text strings table. keys lists
 * the English keys in table order. languages gives the four codes, and a code's index picks the
 * column. tableForLanguage maps a code to its column, then writes a comment header and one line
 * per row, with key and value passed through quoted.
 */
#include "tools/adserver/StringsTables.h"

#include <array>

namespace zindle::adserver {

namespace {

// One row: the English key, which also serves as the English text, and its translations, in the
// same order as the codes after "en" in languages().
struct Entry {
    const char* key;
    const char* de;
    const char* fr;
    const char* es;
};

// Every key the ad client passes to its localizer: the banner caption, the browser's action
// sheet and error alert, and the call and contact alerts.
constexpr std::array<Entry, 18> kEntries = {{
    {"Ads by AdNet", "Anzeigen von AdNet", "Annonces par AdNet", "Anuncios de AdNet"},
    {"Launch Safari", "Im Browser öffnen", "Ouvrir dans le navigateur", "Abrir en el navegador"},
    {"Email link", "Link per E-Mail senden", "Envoyer le lien par e-mail",
     "Enviar enlace por correo"},
    {"Cancel", "Abbrechen", "Annuler", "Cancelar"},
    {"Whoops", "Hoppla", "Oups", "Vaya"},
    {"Ok", "OK", "OK", "Aceptar"},
    {"That page is not supported.", "Diese Seite wird nicht unterstützt.",
     "Cette page n'est pas prise en charge.", "Esta página no es compatible."},
    {"Couldn't connect to that page.", "Keine Verbindung zu dieser Seite möglich.",
     "Impossible de se connecter à cette page.", "No se pudo conectar con esta página."},
    {"That file can't be displayed.", "Diese Datei kann nicht angezeigt werden.",
     "Ce fichier ne peut pas être affiché.", "Este archivo no se puede mostrar."},
    {"That page is too large to load.", "Diese Seite ist zu groß zum Laden.",
     "Cette page est trop volumineuse pour être chargée.",
     "Esta página es demasiado grande para cargarla."},
    {"That page is not secure.", "Diese Seite ist nicht sicher.", "Cette page n'est pas sécurisée.",
     "Esta página no es segura."},
    {"That page could not be loaded.", "Diese Seite konnte nicht geladen werden.",
     "Cette page n'a pas pu être chargée.", "No se pudo cargar esta página."},
    {"Call %@?", "%@ anrufen?", "Appeler le %@ ?", "¿Llamar al %@?"},
    {"Call", "Anrufen", "Appeler", "Llamar"},
    {"Send a text to %@?", "Eine SMS an %@ senden?", "Envoyer un SMS au %@ ?",
     "¿Enviar un SMS al %@?"},
    {"Text", "SMS", "SMS", "SMS"},
    {"Add %@ to your Address Book?", "%@ zum Adressbuch hinzufügen?",
     "Ajouter %@ au carnet d'adresses ?", "¿Añadir %@ a la libreta de direcciones?"},
    {"Add", "Hinzufügen", "Ajouter", "Añadir"},
}};

} // namespace

const std::vector<std::string>& StringsTables::keys() {
    // Filled once, on the first call, from kEntries, so the keys keep the table's order; a
    // function-local static is initialized only once, even when the first calls are concurrent.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        for (const Entry& entry : kEntries) {
            list.emplace_back(entry.key);
        }
        return list;
    }();
    return keys;
}

const std::vector<std::string>& StringsTables::languages() {
    // The order is the column rule: tableForLanguage reads index 0 as the key itself, 1 as de, 2
    // as fr and 3 as es.
    static const std::vector<std::string> languages = {"en", "de", "fr", "es"};
    return languages;
}

std::string StringsTables::quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Only double quotes and backslashes get a backslash, so a text like say "hi" comes out as
        // "say \"hi\"", and every other byte is copied as it is.
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

std::optional<std::string> StringsTables::tableForLanguage(std::string_view language) {
    int column = -1;
    // The loop does not stop at a match, but the codes are distinct, so at most one index matches:
    // "fr" gives column 2, while "FR" or "it" leave column at -1 and give none.
    for (size_t i = 0; i < languages().size(); ++i) {
        if (languages()[i] == language) {
            column = int(i);
        }
    }
    if (column < 0) {
        return std::nullopt;
    }
    std::string table = "/* AdNet user-interface texts: " + std::string(language) + " */\n";
    for (const Entry& entry : kEntries) {
        // Column 0 writes the key as its own value, which is how the English table maps each text
        // to itself.
        const char* value = column == 0   ? entry.key
                            : column == 1 ? entry.de
                            : column == 2 ? entry.fr
                                          : entry.es;
        // Example: for "de", the row for "Call %@?" becomes "Call %@?" = "%@ anrufen?"; with the
        // %@ placeholder kept on both sides.
        table += quoted(entry.key) + " = " + quoted(value) + ";\n";
    }
    return table;
}

} // namespace zindle::adserver
