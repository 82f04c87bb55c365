#pragma once

#include <concepts>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace velmar::autorisations {

// A scope as the access list stores it: the raw JSON entries it admits and those it refuses.
struct Portee {
    std::vector<nlohmann::json> autorises;
    std::vector<nlohmann::json> refuses;
};

// Customisation point of the scope read. A command that reads its scope as entries of type T
// specialises this struct next to T:
//
//     template <>
//     struct velmar::autorisations::LecturePortee<velmar::ouverture::EntreeOuverture> {
//         static tl::expected<velmar::ouverture::EntreeOuverture, std::string> lire(
//             const nlohmann::json& valeur);
//     };
//
// `lire` turns one JSON entry into a T, or gives the reader's message; the scope read prefixes
// it with "error deserializing scope: ". It runs under the access list's lock, at most once per
// scope and type for the whole process (the result is cached and shared), so it may do slow
// one-off work but must not call back into the access list.
template <class T>
struct LecturePortee;

template <class T>
concept EntreePortee = requires(const nlohmann::json& valeur) {
    { LecturePortee<T>::lire(valeur) } -> std::same_as<tl::expected<T, std::string>>;
};

// The entries of several scopes one after the other, without copying them: each piece is the
// cached list of one scope, shared with every other command that reads it.
template <class T>
class ListeEntrees {
  public:
    using Morceau = std::shared_ptr<const std::vector<T>>;

    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        iterator() = default;
        reference operator*() const { return (*(*morceaux_)[morceau_])[indice_]; }
        pointer operator->() const { return &**this; }
        iterator& operator++() {
            ++indice_;
            sauter_vides();
            return *this;
        }
        iterator operator++(int) {
            iterator avant = *this;
            ++*this;
            return avant;
        }
        bool operator==(const iterator& autre) const {
            return morceau_ == autre.morceau_ && indice_ == autre.indice_;
        }

      private:
        friend class ListeEntrees;
        iterator(const std::vector<Morceau>* morceaux, std::size_t morceau)
            : morceaux_(morceaux), morceau_(morceau) {
            sauter_vides();
        }
        void sauter_vides() {
            while (morceau_ < morceaux_->size() && indice_ >= (*morceaux_)[morceau_]->size()) {
                ++morceau_;
                indice_ = 0;
            }
        }

        const std::vector<Morceau>* morceaux_ = nullptr;
        std::size_t morceau_ = 0;
        std::size_t indice_ = 0;
    };

    iterator begin() const { return iterator(&morceaux_, 0); }
    iterator end() const { return iterator(&morceaux_, morceaux_.size()); }
    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& m : morceaux_) n += m->size();
        return n;
    }
    bool empty() const { return size() == 0; }

    void ajouter(Morceau morceau) {
        if (morceau) morceaux_.push_back(std::move(morceau));
    }
    const std::vector<Morceau>& morceaux() const { return morceaux_; }

  private:
    std::vector<Morceau> morceaux_;
};

// What a command reads of its scope: the entries that admit and the entries that refuse.
template <class T>
struct PorteeCommande {
    ListeEntrees<T> autorises;
    ListeEntrees<T> refuses;
};

}  // namespace velmar::autorisations
