/*
 * Parses and prints RFC 3339 timestamps. analyser reads the text left to right through Lecteur, a
 * cursor over the string, one fixed-width field at a time, and stops at the first syntax error
 * with a message naming the component. Only after the whole text is consumed does it check each
 * field's range. formater refuses values it cannot print in that form, then writes date and time,
 * a fraction without trailing zeros, and either "Z" or a signed hh:mm offset.
 */
#include "noyau/mise_a_jour/date_rfc3339.hpp"

#include <cstdio>

namespace velmar::mise_a_jour {
namespace {

class Lecteur {
  public:
    explicit Lecteur(std::string_view texte) : texte_(texte) {}

    // Reads exactly `chiffres` ASCII digits at the cursor, which moves only on success. pos_ never
    // passes the text size, so the subtraction cannot wrap, and widths of 2 or 4 keep the value at
    // most 9999.
    tl::expected<int, std::string> nombre(std::size_t chiffres, const char* composant) {
        if (texte_.size() - pos_ < chiffres)
            return tl::unexpected(std::string("the '") + composant +
                                  "' component could not be parsed");
        int valeur = 0;
        for (std::size_t i = 0; i < chiffres; ++i) {
            const char c = texte_[pos_ + i];
            if (c < '0' || c > '9')
                return tl::unexpected(std::string("the '") + composant +
                                      "' component could not be parsed");
            valeur = valeur * 10 + (c - '0');
        }
        pos_ += chiffres;
        return valeur;
    }

    bool lire(char attendu) {
        if (pos_ < texte_.size() && texte_[pos_] == attendu) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Accepts any one character of `choix`, used for the case-insensitive "T" and "Z".
    bool lire_un_de(const char* choix) {
        if (pos_ >= texte_.size()) return false;
        for (const char* c = choix; *c; ++c)
            if (texte_[pos_] == *c) {
                ++pos_;
                return true;
            }
        return false;
    }

    bool chiffre_suit() const {
        return pos_ < texte_.size() && texte_[pos_] >= '0' && texte_[pos_] <= '9';
    }
    // Does not check the position: callers test chiffre_suit first.
    char courant() const { return texte_[pos_]; }
    void avancer() { ++pos_; }
    bool fin() const { return pos_ == texte_.size(); }

  private:
    std::string_view texte_;
    std::size_t pos_ = 0;
};

// Gregorian rule: a year divisible by 100 is leap only if it is also divisible by 400.
bool bissextile(int annee) { return (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0; }

int jours_du_mois(int annee, int mois) {
    static constexpr int JOURS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // mois must be 1 to 12 because it indexes JOURS. analyser checks the month before calling
    // this.
    return mois == 2 && bissextile(annee) ? 29 : JOURS[mois - 1];
}

tl::expected<void, std::string> hors_plage(const char* composant) {
    return tl::unexpected(std::string("the '") + composant + "' component is out of range");
}

}  // namespace

tl::expected<DateRfc3339, std::string> DateRfc3339::analyser(std::string_view texte) {
    Lecteur l(texte);
    DateRfc3339 d;
    const auto separateur = [&](char c, const char* apres) -> tl::expected<void, std::string> {
        if (!l.lire(c))
            return tl::unexpected(std::string("a separator was expected after the '") + apres +
                                  "' component");
        return {};
    };
// The macros return the reader's error from analyser itself, which a helper function or lambda
// could not do.
#define VELMAR_LIRE(champ, n, nom)                \
    {                                             \
        auto v = l.nombre(n, nom);                \
        if (!v) return tl::unexpected(v.error()); \
        champ = *v;                               \
    }
#define VELMAR_SEP(c, apres)                      \
    {                                             \
        auto s = separateur(c, apres);            \
        if (!s) return tl::unexpected(s.error()); \
    }
    VELMAR_LIRE(d.annee, 4, "year")
    VELMAR_SEP('-', "year")
    VELMAR_LIRE(d.mois, 2, "month")
    VELMAR_SEP('-', "month")
    VELMAR_LIRE(d.jour, 2, "day")
    if (!l.lire_un_de("Tt"))
        return tl::make_unexpected("a separator was expected after the 'day' component");
    VELMAR_LIRE(d.heure, 2, "hour")
    VELMAR_SEP(':', "hour")
    VELMAR_LIRE(d.minute, 2, "minute")
    VELMAR_SEP(':', "minute")
    VELMAR_LIRE(d.seconde, 2, "second")
    if (l.lire('.')) {
        if (!l.chiffre_suit())
            return tl::make_unexpected("the 'subsecond' component could not be parsed");
        std::uint32_t chiffres = 0;
        while (l.chiffre_suit()) {
            // Digits past the ninth are below a nanosecond and dropped.
            if (chiffres < 9)
                d.nanosecondes =
                    d.nanosecondes * 10 + static_cast<std::uint32_t>(l.courant() - '0');
            ++chiffres;
            l.avancer();
        }
        for (; chiffres < 9; ++chiffres) d.nanosecondes *= 10;
    }
    // An offset is required: either "Z"/"z" or a sign with hh:mm. "+00:00" and "-00:00" both give
    // 0.
    if (l.lire_un_de("Zz")) {
        d.decalage_minutes = 0;
    } else {
        int signe = 0;
        if (l.lire('+'))
            signe = 1;
        else if (l.lire('-'))
            signe = -1;
        else
            return tl::make_unexpected("the 'offset hour' component could not be parsed");
        int heures = 0, minutes = 0;
        VELMAR_LIRE(heures, 2, "offset hour")
        VELMAR_SEP(':', "offset hour")
        VELMAR_LIRE(minutes, 2, "offset minute")
        if (heures > 23) {
            auto e = hors_plage("offset hour");
            return tl::unexpected(e.error());
        }
        if (minutes > 59) {
            auto e = hors_plage("offset minute");
            return tl::unexpected(e.error());
        }
        d.decalage_minutes = signe * (heures * 60 + minutes);
    }
#undef VELMAR_LIRE
#undef VELMAR_SEP
    // Leftover text is reported before any out-of-range field.
    if (!l.fin()) return tl::make_unexpected("unexpected trailing characters");

    const char* faute = nullptr;
    // The month is checked before the day because jours_du_mois indexes its table by month.
    // Seconds may reach 60, allowing a leap second.
    if (d.mois < 1 || d.mois > 12)
        faute = "month";
    else if (d.jour < 1 || d.jour > jours_du_mois(d.annee, d.mois))
        faute = "day";
    else if (d.heure > 23)
        faute = "hour";
    else if (d.minute > 59)
        faute = "minute";
    else if (d.seconde > 60)
        faute = "second";
    if (faute) return tl::unexpected(hors_plage(faute).error());
    return d;
}

tl::expected<std::string, std::string> DateRfc3339::formater() const {
    // Outside 0 to 9999, %04d would print a fifth digit or a sign. The offset must stay within
    // ±23:59 to fit two-digit hours.
    if (annee < 0 || annee > 9999 || nanosecondes > 999'999'999 || decalage_minutes <= -24 * 60 ||
        decalage_minutes >= 24 * 60)
        return tl::make_unexpected("Failed to format date");
    char tampon[64];
    int n = std::snprintf(tampon, sizeof tampon, "%04d-%02d-%02dT%02d:%02d:%02d", annee, mois, jour,
                          heure, minute, seconde);
    std::string texte(tampon, static_cast<std::size_t>(n));
    // Zero nanoseconds print no fraction, and 500000000 prints "500000000", trimmed to ".5". The
    // trimming loop stops because a non-zero value has some digit that is not 0.
    if (nanosecondes != 0) {
        n = std::snprintf(tampon, sizeof tampon, "%09u", nanosecondes);
        std::string fraction(tampon, static_cast<std::size_t>(n));
        while (fraction.back() == '0') fraction.pop_back();
        texte += "." + fraction;
    }
    // A zero offset is always written "Z", so "+00:00" read in comes back out as "Z". -330 minutes
    // gives "-05:30".
    if (decalage_minutes == 0) {
        texte += "Z";
    } else {
        const int absolu = decalage_minutes < 0 ? -decalage_minutes : decalage_minutes;
        n = std::snprintf(tampon, sizeof tampon, "%c%02d:%02d", decalage_minutes < 0 ? '-' : '+',
                          absolu / 60, absolu % 60);
        texte.append(tampon, static_cast<std::size_t>(n));
    }
    return texte;
}

}  // namespace velmar::mise_a_jour
