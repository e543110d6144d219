// Tells the harness origin that a page of this folder has loaded, and where.
(function () {
  var page = document.currentScript && document.currentScript.dataset.page;
  fetch("/report", {
    method: "POST",
    body: JSON.stringify({
      page: page || "unknown",
      href: location.href,
      origin: location.origin,
      secure: window.isSecureContext === true,
    }),
  });
})();
