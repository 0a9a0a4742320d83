// A stand-in of the analytics provider's tag loader, served with the site so that no outside
// script is ever fetched. It does what the page can observe of the real one: it reads the data
// layer and sets the provider's first-party cookies. It sends nothing anywhere.
(function () {
  var layer = (window.dataLayer = window.dataLayer || []);
  var id = new URL(document.currentScript ? document.currentScript.src : location.href).searchParams.get('id') || '';
  var maxAge = '; Max-Age=7776000; Path=/; SameSite=Lax';
  document.cookie = '_ga=GA1.1.000000000.0000000000' + maxAge;
  document.cookie = '_ga_' + id.replace(/^GTM-/, '') + '=GS1.1.0000000000.1.0.0' + maxAge;
  window.__ostrabelTagStandIn = { container: id, entriesSeen: layer.length };
})();
